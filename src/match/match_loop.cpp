#include "match/match_loop.h"

#include "match/match_step.h"
#include "present/asset_paths.h"
#include "present/effects.h"
#include "present/frame.h"
#include "screens/menus.h"
#include "screens/result_screens.h"
#include "screens/screen_text.h"
#include "shell/program_state.h"
#include "shell/waits.h"

#include <allegro.h>

namespace {

struct ModeTexts {
    const char *left_lives_line;
    const char *right_lives_line;
};

const ModeTexts mode_texts[3] = {
    {"You have %d lives left", "The computer has %d lives left"},      // OnePlayer
    {"Player 1 Lives Left: %d", "Player 2 Lives Left: %d"},            // TwoPlayers
    {"Computer 1 has %d lives left", "Computer 2 has %d lives left"},  // NoPlayers
};

void draw_frame(const MatchState &state)
{
    clear_bitmap(back_buffer);
    draw_table_frame(back_buffer, state);
    vsync();
    present_back_buffer();
}

// Returns true when the side that missed has no life left and the match is over.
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
    // Only a right-side miss takes the ENTER press out of the key buffer.
    if (miss == RightMissed)
        read_key();
    serve_ball(state);
    // The wait is not caught up; with the decrement after this step the
    // counter stands at -1, so the next step comes two ticks later.
    tick_count.store(0);
    return false;
}

}  // namespace

void show_lives_message(const MatchState &state, MatchMode mode)
{
    int blue = makecol(0, 0, 200);
    textprintf_centre(screen, font, text_centre_x, line_y(0), blue,
                      mode_texts[mode].left_lives_line, state.left_lives);
    textprintf_centre(screen, font, text_centre_x, line_y(1), blue,
                      mode_texts[mode].right_lives_line, state.right_lives);
    textprintf_centre(screen, font, text_centre_x, line_y(2), blue, "Press enter to continue.");
}

void run_match(MatchMode mode)
{
    MatchState state = {};
    if (mode != TwoPlayers)
        state.difficulty = difficulty_menu();
    tick_count.store(0);  // time spent in the menu is not caught up
    play_effect(launch_ball_sound);
    new_match(state);

    while (!key[KEY_ESC]) {
        // One step per tick, whatever the frame rate; no cap on catching up.
        while (tick_count.load() > 0) {
            StepResult result = match_step(state, mode);
            if (result != NoMiss && handle_miss(state, mode, result))
                return;
            tick_count.fetch_sub(1);
        }
        draw_frame(state);
        leave_if_closed();
    }
}
