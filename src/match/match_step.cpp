#include "match/match_step.h"

#include "match/computer_paddle.h"
#include "match/rebound.h"
#include "present/asset_paths.h"
#include "present/effects.h"

#include <allegro.h>

namespace {

const int left_miss_line = 10;
const int right_miss_line = 630;

// Each direction tests only its own limit, on the row just moved to.
void move_down(float &paddle)
{
    double top = static_cast<double>(paddle) + keyboard_paddle_speed;
    paddle = (top + paddle_height > bottom_wall) ? bottom_wall - paddle_height : top;
}

void move_up(float &paddle)
{
    double top = static_cast<double>(paddle) - keyboard_paddle_speed;
    paddle = (top - 1 < top_wall) ? top_wall + 1 : top;
}

void move_paddles(MatchState &state, MatchMode mode)
{
    switch (mode) {
    case TwoPlayers:
        if (key[KEY_DOWN])
            move_down(state.left_paddle_y);
        if (key[KEY_UP])
            move_up(state.left_paddle_y);
        if (key[KEY_S])
            move_down(state.right_paddle_y);
        if (key[KEY_W])
            move_up(state.right_paddle_y);
        break;
    case OnePlayer:
        // Both key pairs steer the player's paddle, once each way per step.
        if (key[KEY_DOWN] || key[KEY_S])
            move_down(state.left_paddle_y);
        if (key[KEY_UP] || key[KEY_W])
            move_up(state.left_paddle_y);
        move_computer_paddle(state, Right);
        break;
    case NoPlayers:
        move_computer_paddle(state, Left);
        move_computer_paddle(state, Right);
        break;
    }
}

}  // namespace

StepResult match_step(MatchState &state, MatchMode mode)
{
    MatchState &previous = previous_state[mode];
    rebound_ball(state, previous, speed_divisor_of_play);

    // A miss ends the step at once: nothing moves and previous keeps its copy.
    if (state.ball_x < left_miss_line) {
        play_effect(miss_ball_sound);
        return LeftMissed;
    }
    if (state.ball_x > right_miss_line) {
        play_effect(miss_ball_sound);
        return RightMissed;
    }

    move_paddles(state, mode);
    state.ball_x = static_cast<double>(state.ball_x) + state.ball_dx;
    state.ball_y = static_cast<double>(state.ball_y) + state.ball_dy;
    previous = state;
    return NoMiss;
}
