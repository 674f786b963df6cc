#include "engine/match_step.h"

#include "engine/computer_paddle.h"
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

// Holding both ways of one paddle makes both moves, down first.
void move_by_hand(float &paddle, const StepInput &input)
{
    if (input.down)
        move_down(paddle);
    if (input.up)
        move_up(paddle);
}

void move_paddles(MatchState &state, MatchMode mode, const StepInput &left, const StepInput &right)
{
    switch (mode) {
    case TwoPlayers:
        move_by_hand(state.left_paddle_y, left);
        move_by_hand(state.right_paddle_y, right);
        break;
    case OnePlayer:
        move_by_hand(state.left_paddle_y, left);
        move_computer_paddle(state, Right);
        break;
    case NoPlayers:
        move_computer_paddle(state, Left);
        move_computer_paddle(state, Right);
        break;
    }
}

StepResult play(MatchRecord &match, const StepInput &left, const StepInput &right,
                StepSounds &sounds)
{
    MatchState &state = match.state;
    rebound_ball(state, match.previous, speed_divisor_of_play, match.random, sounds);

    // A miss ends the step at once: nothing moves and previous keeps its copy.
    if (state.ball_x < left_miss_line) {
        add_sound(sounds, Effect::MissBall);
        return LeftMissed;
    }
    if (state.ball_x > right_miss_line) {
        add_sound(sounds, Effect::MissBall);
        return RightMissed;
    }

    move_paddles(state, match.mode, left, right);
    state.ball_x = static_cast<double>(state.ball_x) + state.ball_dx;
    state.ball_y = static_cast<double>(state.ball_y) + state.ball_dy;
    match.previous = state;
    return NoMiss;
}

void take_a_life(MatchRecord &match, StepResult miss)
{
    match.missed = miss == LeftMissed ? Left : Right;
    int32_t &lives = miss == LeftMissed ? match.state.left_lives : match.state.right_lives;
    lives--;
    match.phase = lives == 0 ? MatchPhase::Over : MatchPhase::LivesMessage;
}

}  // namespace

uint8_t bits_of_input(const StepInput &input)
{
    return (input.up ? NetUp : 0) | (input.down ? NetDown : 0) | (input.go_on ? NetResume : 0);
}

StepInput input_of_bits(uint8_t bits)
{
    return {(bits & NetUp) != 0, (bits & NetDown) != 0, (bits & NetResume) != 0};
}

StepInputs steered_paddles(MatchMode mode, bool left_up, bool left_down, bool right_up,
                           bool right_down)
{
    switch (mode) {
    case TwoPlayers:
        return {{left_up, left_down, false}, {right_up, right_down, false}};
    case OnePlayer:
        return {{left_up || right_up, left_down || right_down, false}, {}};
    case NoPlayers:
        break;
    }
    return {};
}

StepResult step_match(MatchRecord &match, const StepInput &left, const StepInput &right,
                      StepSounds &sounds)
{
    match.random.drawn_count = 0;
    StepResult result = NoMiss;
    switch (match.phase) {
    case MatchPhase::Playing:
        result = play(match, left, right, sounds);
        if (result != NoMiss)
            take_a_life(match, result);
        break;
    case MatchPhase::LivesMessage:
        if ((match.missed == Left ? left : right).go_on) {
            serve_ball(match.state, match.random);
            match.phase = MatchPhase::Playing;
        }
        break;
    case MatchPhase::Over:
        break;
    }
    match.step++;
    return result;
}
