#include "app/match_loop.h"

#include "app/match_step.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/waits.h"
#include "engine/effect.h"
#include "core/player_keys.h"
#include "present/frame.h"
#include "screens/lives_message.h"
#include "screens/menus.h"
#include "screens/pause_notice.h"
#include "screens/result_screens.h"

#include <allegro.h>

namespace {

void draw_frame(const MatchState &state)
{
    clear_bitmap(back_buffer);
    draw_table_frame(back_buffer, state);
    vsync();
    present_back_buffer();
}

// Holds the match still, its table showing, until P again (true) or ESC or
// the player quits (false). The time paused is not caught up.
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
    tick_count.store(0);
    return true;
}

// Returns true when the match is over: the side that missed has no life
// left, or the player quit while the lives message waited.
bool handle_miss(MatchState &state, MatchMode mode, StepResult miss)
{
    int &lives = miss == LeftMissed ? state.left_lives : state.right_lives;
    lives--;
    if (lives == 0) {
        show_match_result(mode, miss == LeftMissed ? Left : Right);
        return true;
    }
    show_lives_message(state, mode);
    wait_for_enter_held();
    if (quit_requested())
        return true;
    // Deliberate: only a right-side miss takes the ENTER press out of the key
    // buffer. After a left-side miss it stays there for the next reader: the
    // result screen's read takes it, or the buffer is emptied after the match.
    if (miss == RightMissed)
        read_key();
    serve_ball(state);
    // The wait is not caught up; with the decrement after this step the
    // counter stands at -1, so the next step comes two ticks later.
    tick_count.store(0);
    return false;
}

}  // namespace

void run_match(MatchMode mode)
{
    MatchState state = {};
    if (mode != TwoPlayers) {
        state.difficulty = difficulty_menu();
        if (quit_requested())
            return;
    }
    tick_count.store(0);  // time spent in the menu is not caught up
    report_effect(Effect::LaunchBall);
    new_match(state);

    // Deliberate: ESC is looked at before the first step and after each frame
    // only, so held at a lives message it does nothing until ENTER brings play back.
    while (!key[KEY_ESC]) {
        // One step per tick, whatever the frame rate; no cap on catching up.
        while (tick_count.load() > 0) {
            StepResult result = match_step(state, mode);
            if (result != NoMiss && handle_miss(state, mode, result))
                return;
            tick_count.fetch_sub(1);
        }
        draw_frame(state);
        handle_player_keys();
        if (quit_requested())
            return;
        // P, or the game's window losing the keyboard focus.
        if ((take_pause_key() || take_focus_lost()) && !pause_match(state))
            return;
    }
}
