/*
 * Runs one step of play on a match record. The ball rebounds first, and only a step without a miss
 * goes on to move the paddles and then the ball. The moved record is copied to the mode's
 * program-wide snapshot, which the next step's rebound reads.
 */
#include "engine/match_step.h"

#include "engine/computer_paddle.h"
#include "engine/effect.h"
#include "engine/geometry.h"
#include "engine/rebound.h"

namespace {

// Each direction tests only its own limit, on the row just moved to.
void move_down(float &paddle)
{
    double top = static_cast<double>(paddle) + keyboard_paddle_speed;
    // From 360 the move gives 372.5, whose lower edge of 452.5 is past the wall at 445, so the
    // paddle stops at 365.
    paddle = past_bottom_limit(top) ? lowest_paddle_top : top;
}

void move_up(float &paddle)
{
    double top = static_cast<double>(paddle) - keyboard_paddle_speed;
    paddle = past_top_limit(top) ? highest_paddle_top : top;
}

void move_paddles(MatchState &state, MatchMode mode, const PaddleInput &input)
{
    switch (mode) {
    case TwoPlayers:
        // Holding both ways of one paddle makes both moves, down first.
        if (input.left_down)
            move_down(state.left_paddle_y);
        if (input.left_up)
            move_up(state.left_paddle_y);
        if (input.right_down)
            move_down(state.right_paddle_y);
        if (input.right_up)
            move_up(state.right_paddle_y);
        break;
    case OnePlayer:
        if (input.left_down)
            move_down(state.left_paddle_y);
        if (input.left_up)
            move_up(state.left_paddle_y);
        // Runs before the ball moves, so the computer follows the ball where the rebound left it.
        move_computer_paddle(state, Right);
        break;
    case NoPlayers:
        move_computer_paddle(state, Left);
        move_computer_paddle(state, Right);
        break;
    }
}

}  // namespace

PaddleInput steered_paddles(MatchMode mode, bool left_up, bool left_down, bool right_up,
                            bool right_down)
{
    switch (mode) {
    case TwoPlayers:
        return {left_up, left_down, right_up, right_down};
    case OnePlayer:
        return {left_up || right_up, left_down || right_down, false, false};
    case NoPlayers:
        break;
    }
    return {};
}

StepResult advance_match(MatchState &state, MatchMode mode, const PaddleInput &input)
{
    MatchState &previous = previous_state[mode];
    // Must come before the miss tests: with a previous ball_dx of -15 the left window reaches down
    // to x above 4, so a ball at 8, already beyond the miss line at 10, can still be returned.
    rebound_ball(state, previous, speed_divisor_of_play);

    // A miss ends the step at once: nothing moves and previous keeps its copy.
    if (state.ball_x < left_miss_line) {
        report_effect(Effect::MissBall);
        return LeftMissed;
    }
    if (state.ball_x > right_miss_line) {
        report_effect(Effect::MissBall);
        return RightMissed;
    }

    move_paddles(state, mode, input);
    state.ball_x = static_cast<double>(state.ball_x) + state.ball_dx;
    state.ball_y = static_cast<double>(state.ball_y) + state.ball_dy;
    // Keeps the speed that carried the ball here. The next rebound needs it apart from state,
    // because wall spin may change state.ball_dx before the paddle windows are tested.
    previous = state;
    return NoMiss;
}
