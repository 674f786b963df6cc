#include "app/match_loop.h"

#include "app/match_input.h"
#include "app/replay_files.h"
#include "app/step_log.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/waits.h"
#include "core/player_keys.h"
#include "engine/effect.h"
#include "engine/match_step.h"
#include "input/input.h"
#include "present/frame.h"
#include "screens/lives_message.h"
#include "screens/menus.h"
#include "screens/pause_notice.h"
#include "screens/result_screens.h"

#include <allegro.h>
#include <chrono>
#include <cstdio>

// Deliberate: zero at program start and never cleared, so that a match
// starts from the snapshot its mode's last match left.
MatchState previous_state[3];

namespace {

// The tick count belongs to the match loops, this one and the network
// match's (app/net_game.cpp), one at a time: the timer adds to it, the loop
// that plays reads it, lowers it by one per step and drops what is not to be
// caught up.

// Ticks that passed while the match stood still (its start, a lives message,
// a pause, a display switch) are not caught up.
void drop_pending_ticks()
{
    tick_count.store(0);
}

bool step_due()
{
    return tick_count.load() > 0;
}

// After every step, a re-served one too: after a re-serve the count then
// stands at -1, so the next step comes two ticks later.
void step_taken()
{
    tick_count.fetch_sub(1);
}

// Between ticks the loop sleeps: a frame is only drawn for a new step.
void sleep_until_step_due()
{
    while (!step_due())
        rest(1);
}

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

// What is kept of a match as it plays: each step's line in the step log,
// and its replay while it has one.
struct Keeping {
    Replay *replay;  // null: none (a replay being watched, or a match grown too long)
};

// One step: its sounds played, its line logged, its inputs and draws kept.
void run_step(MatchRecord &match, const StepInputs &inputs, Keeping &keeping)
{
    StepSounds sounds = {};
    step_match(match, inputs.left, inputs.right, sounds);
    report_effects(sounds);
    log_step(match, inputs.left, inputs.right);
    if (keeping.replay && !add_replay_step(*keeping.replay, match, inputs.left, inputs.right)) {
        keeping.replay = nullptr;
        std::fputs("bolvex: this match is too long to keep as a replay\n", stderr);
        std::fflush(stderr);
    }
}

// The lives message over the last frame presented, whose corner still shows
// the counts from before the miss, until ENTER (or a pad's button) is held;
// then the go-on step serves. No frame is drawn and ESC is not looked at
// while it waits. False when the player quit instead.
bool go_on_after_miss(MatchRecord &match, Keeping &keeping)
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

// After each frame: the commands that act anywhere, quitting, P and the
// focus. False when the match is to end.
bool look_after_frame(const MatchState &state)
{
    if (handle_player_keys())
        drop_pending_ticks();  // the display was switched
    if (quit_requested())
        return false;
    // P, or the game's window losing the keyboard focus.
    if (take_pause_key() || take_focus_lost()) {
        if (!pause_match(state))
            return false;
        drop_pending_ticks();
    }
    return true;
}

// Runs the match from its record until it is over, left or quit.
void play_match(MatchRecord &match, Keeping &keeping)
{
    // Deliberate: ESC (or a pad's back button) is looked at before the first
    // step and after each frame only, so held at a lives message it does
    // nothing until ENTER brings play back.
    while (!held(Command::LeaveMatch)) {
        sleep_until_step_due();
        // One step per tick; every step that is due runs, with no cap on
        // catching up after a stall.
        while (step_due()) {
            run_step(match, sample_match_inputs(match.mode), keeping);
            if (match.phase == MatchPhase::Over) {
                show_match_result(match.mode, match.missed == Left ? Left : Right);
                return;
            }
            if (match.phase == MatchPhase::LivesMessage) {
                if (!go_on_after_miss(match, keeping))
                    return;
                drop_pending_ticks();  // the lives message's wait
            }
            step_taken();
        }
        // After a re-serve this shows the served ball at once, the next step
        // coming two ticks later.
        draw_frame(match.state);
        if (!look_after_frame(match.state))
            return;
    }
}

// A replay's lives message stands this long, then its match goes on.
const auto replay_lives_message_time = std::chrono::milliseconds(1500);

// False when ESC or quitting ends the watching.
bool hold_lives_message(const MatchRecord &match)
{
    show_lives_message(match.state, match.mode);
    const auto until = std::chrono::steady_clock::now() + replay_lives_message_time;
    while (std::chrono::steady_clock::now() < until) {
        handle_player_keys();
        if (quit_requested() || held(Command::LeaveMatch))
            return false;
        rest(1);
    }
    return true;
}

}  // namespace

void run_match(MatchMode mode)
{
    int difficulty = Easy;
    if (mode != TwoPlayers) {
        difficulty = difficulty_menu();
        if (quit_requested())
            return;
    }
    drop_pending_ticks();  // time spent in the menu is not caught up
    report_effect(Effect::LaunchBall);
    take_go_on();  // presses from before the match are not this match's
    MatchRecord match;
    start_offline_match(match, mode, difficulty, previous_state[mode]);
    Replay replay;
    start_replay(replay, match);
    Keeping keeping = {&replay};
    log_match_start(match, "a match");
    play_match(match, keeping);
    previous_state[mode] = match.previous;
    if (keeping.replay && match.step > 0)
        save_replay(replay);
}

void watch_replay(const Replay &replay, const std::string &name)
{
    MatchRecord match;
    start_replayed_match(match, replay);
    Keeping keeping = {nullptr};
    log_match_start(match, "the replay " + name);
    const int32_t steps = static_cast<int32_t>(replay.inputs.size());
    report("watching %s: %d steps", name.c_str(), steps);
    drop_pending_ticks();
    report_effect(Effect::LaunchBall);
    draw_frame(match.state);
    while (match.step < steps && !held(Command::LeaveMatch)) {
        sleep_until_step_due();
        while (step_due() && match.step < steps) {
            run_step(match, replay_inputs(replay, match.step), keeping);
            step_taken();
            if (match.phase == MatchPhase::LivesMessage) {
                if (!hold_lives_message(match))
                    return;
                drop_pending_ticks();
            }
        }
        draw_frame(match.state);
        if (!look_after_frame(match.state))
            return;
    }
    if (match.step < steps)
        return;  // left
    if (match.phase == MatchPhase::Over)
        show_match_result(match.mode, match.missed == Left ? Left : Right);
    else
        report("the replay ends where its match was left");
}
