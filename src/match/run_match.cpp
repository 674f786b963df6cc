#include "match/run_match.h"

#include "core/display.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/turn.h"
#include "core/waits.h"
#include "engine/effect.h"
#include "input/input.h"
#include "match/match_pace.h"
#include "present/frame.h"
#include "screens/lives_message.h"
#include "screens/pause_notice.h"
#include "screens/result_screens.h"

#include <allegro.h>
#include <chrono>

namespace {

// Drawn as soon as its steps have run, and shown at once: no wait for a
// retrace, which no system here really has (X11's vsync() waits for the
// timer thread's next wake, up to a tick; DirectDraw's under Wine not at all)
// and which would only hold the new picture back.
void draw_frame(const MatchState &state)
{
    clear_bitmap(back_buffer);
    draw_table_frame(back_buffer, state);
    present_back_buffer();
}

// Holds the match still, its table showing, until P again (true) or ESC or
// the player quits (false).
bool pause_match(const MatchState &state)
{
    clear_bitmap(back_buffer);
    draw_table_frame(back_buffer, state);
    draw_pause_notice(back_buffer);
    present_back_buffer();
    report("match paused");
    if (!wait_while_paused())
        return false;
    report("match goes on");
    return true;
}

// A match's turns between two batches of steps. P, or the game's window
// losing the keyboard focus, pauses the match after a frame only: a request
// that a turn took meanwhile waits for the next frame.
struct PlayTurns {
    Turn turn;
    bool pause_asked;
};

// One pass: false when the player quit.
bool take_play_turn(PlayTurns &turns)
{
    if (!take_turn(turns.turn))
        return false;
    if (turns.turn.display_switched)
        drop_pending_ticks();
    turns.pause_asked = turns.pause_asked || turns.turn.pause_asked;
    return true;
}

// The first pass after a frame: false when the match is to end.
bool look_after_frame(PlayTurns &turns, const MatchState &state)
{
    turns.turn = start_turns(AnywhereKeys::Act, Pauses::Taken);
    if (!take_play_turn(turns))
        return false;
    if (turns.pause_asked) {
        turns.pause_asked = false;
        if (!pause_match(state))
            return false;
        drop_pending_ticks();
    }
    return true;
}

// Between ticks the loop naps in its turns: a frame is only drawn for a new step.
bool turns_until_step_due(PlayTurns &turns)
{
    while (!step_due())
        if (!take_play_turn(turns))
            return false;
    return true;
}

// One step: its sounds played, its line logged, its inputs and draws kept.
void run_step(MatchRecord &match, const StepInputs &inputs, MatchKeeping &keeping)
{
    StepSounds sounds = {};
    step_match(match, inputs.left, inputs.right, sounds);
    report_effects(sounds);
    keep_step(keeping, match, inputs);
}

// The players' lives message over the last frame presented, whose corner
// still shows the counts from before the miss, until ENTER (or a pad's
// button) is held; then the go-on step serves. No frame is drawn and ESC is
// not looked at while it waits. False when the player quit instead.
bool go_on_after_miss(MatchRecord &match, MatchKeeping &keeping)
{
    show_lives_message(match.state, match.mode);
    const Answer answer = wait_for_enter_held();
    if (answer == Answer::Quit)
        return false;
    // Deliberate: only a right-side miss takes the ENTER press out of the key
    // buffer. After a left-side miss it stays there for the next reader: the
    // result screen's read takes it, or the buffer is emptied after the match.
    // A pad's press never was in the buffer.
    if (match.missed == Right && answer == Answer::Keyboard)
        read_key();
    const StepInput go_on = {false, false, true};
    run_step(match, {go_on, go_on}, keeping);
    return true;
}

// A replay's lives message stands this long, then its match goes on.
const auto watched_lives_message_time = std::chrono::milliseconds(1500);

// False when ESC or quitting ends the watching.
bool stand_lives_message(const MatchRecord &match, PlayTurns &turns)
{
    show_lives_message(match.state, match.mode);
    const auto until = std::chrono::steady_clock::now() + watched_lives_message_time;
    turns.turn = start_turns(AnywhereKeys::Act, Pauses::Taken);
    while (std::chrono::steady_clock::now() < until)
        if (!take_play_turn(turns) || held(Command::LeaveMatch))
            return false;
    return true;
}

MatchEnd show_result(const MatchRecord &match)
{
    show_match_result(match.mode, match.missed == Left ? Left : Right);
    return MatchEnd::Finished;
}

// The step phase: every step that is due runs, with no cap on catching up
// after a stall. False when the match ended in it, with how.
bool run_due_steps(MatchRecord &match, const MatchSource &source, MatchKeeping &keeping,
                   PlayTurns &turns, MatchEnd &end)
{
    while (step_due() && source.has_step(source.context, match)) {
        StepInputs inputs;
        source.fill_inputs(source.context, match, inputs);
        run_step(match, inputs, keeping);
        if (source.play == MatchPlay::Watched) {
            step_taken();
            if (match.phase == MatchPhase::LivesMessage) {
                if (!stand_lives_message(match, turns)) {
                    end = quit_requested() ? MatchEnd::Quit : MatchEnd::Left;
                    return false;
                }
                drop_pending_ticks();
            }
            continue;
        }
        if (match.phase == MatchPhase::Over) {
            end = show_result(match);
            return false;
        }
        if (match.phase == MatchPhase::LivesMessage) {
            if (!go_on_after_miss(match, keeping)) {
                end = MatchEnd::Quit;
                return false;
            }
            drop_pending_ticks();  // the lives message's wait
        }
        step_taken();
    }
    return true;
}

}  // namespace

MatchEnd run_match(MatchRecord &match, const MatchSource &source, MatchKeeping &keeping)
{
    if (source.play == MatchPlay::Watched)
        draw_frame(match.state);
    PlayTurns turns = {start_turns(AnywhereKeys::Act, Pauses::Taken), false};
    // Deliberate: ESC (or a pad's back button) is looked at before the first
    // step and after each frame only, so held at a players' lives message it
    // does nothing until ENTER brings play back.
    while (source.has_step(source.context, match)) {
        if (held(Command::LeaveMatch))
            return MatchEnd::Left;
        if (!turns_until_step_due(turns))
            return MatchEnd::Quit;
        MatchEnd end;
        if (!run_due_steps(match, source, keeping, turns, end))
            return end;
        // After a re-serve this shows the served ball at once, the next step
        // coming two ticks later.
        draw_frame(match.state);
        if (!look_after_frame(turns, match.state))
            return quit_requested() ? MatchEnd::Quit : MatchEnd::Left;
    }
    if (match.phase == MatchPhase::Over)
        return show_result(match);
    return MatchEnd::RanOut;
}
