#include "engine/rebound.h"

#include "engine/effect.h"
#include "engine/geometry.h"

#include <cmath>

namespace {

const int left_face = left_paddle_x + paddle_width;
const int left_window_offset = left_paddle_x - 1;
// Deliberate: the right paddle is reached at ball_x + 20, not + ball_size, so
// the ball turns back a few pixels before it seems to touch the paddle.
const int right_reach = 20;
const int right_window_offset = right_paddle_x + 1;
const int right_face = right_paddle_x - right_reach;
const double speed_cap = 15;
const double wall_dx_spin = 1.0 / 24;
const double wall_dy_spin = 1.0 / 8;
const double paddle_dx_spin = 1.0 / 16;
const double paddle_dy_spin = 1.0 / 8;
const double steepest_ratio = 50;  // per cent: |dx| never below half of |dy|

void add_wall_spin(MatchState &state, MatchRandom &random, StepSounds &sounds)
{
    state.ball_dy = -state.ball_dy;
    state.ball_dx = state.ball_dx + match_draw_between(random, -4, 4) * wall_dx_spin;
    state.ball_dy = state.ball_dy + match_draw_between(random, -4, 4) * wall_dy_spin;
    add_sound(sounds, Effect::HitWall);
}

void hit_paddle(MatchState &state, int face_x, int speed_divisor, MatchRandom &random,
                StepSounds &sounds)
{
    state.ball_dx = -state.ball_dx;
    state.ball_x = face_x;
    add_sound(sounds, Effect::HitPaddle);

    float f = 1 + static_cast<double>(match_draw_between(random, 1, 3)) / speed_divisor;
    state.speed_factor = f;
    // The cap only withholds the speed-up; the spin below still applies.
    if (std::fabs(f * static_cast<double>(state.ball_dx)) < speed_cap &&
        std::fabs(f * static_cast<double>(state.ball_dy)) < speed_cap) {
        state.ball_dx = f * static_cast<double>(state.ball_dx);
        state.ball_dy = f * static_cast<double>(state.ball_dy);
    }
    state.ball_dx = state.ball_dx + match_draw_between(random, -4, 4) * paddle_dx_spin;
    state.ball_dy = state.ball_dy + match_draw_between(random, -4, 4) * paddle_dy_spin;
}

bool overlaps_paddle(const MatchState &state, double paddle_y)
{
    double y = state.ball_y;
    return y + ball_size > paddle_y && y < paddle_y + paddle_height;
}

// Keeps the path from getting steeper than two rows down per column across.
void apply_angle_rule(MatchState &state)
{
    double ratio = static_cast<double>(state.ball_dx) / state.ball_dy * 100;
    if (std::fabs(ratio) < steepest_ratio) {  // false for dy == 0 (inf or NaN)
        double dx = std::fabs(static_cast<double>(state.ball_dy)) * 0.5;
        state.ball_dx = state.ball_dx > 0 ? dx : -dx;
    }
}

}  // namespace

void rebound_ball(MatchState &state, const MatchState &previous, int speed_divisor,
                  MatchRandom &random, StepSounds &sounds)
{
    // Positions are compared in double, as every rule of the match computes.
    double y = state.ball_y;
    if (y < top_wall) {
        state.ball_y = top_wall;
        add_wall_spin(state, random, sounds);
    } else if (y + ball_size > bottom_wall) {
        state.ball_y = bottom_wall - ball_size;
        add_wall_spin(state, random, sounds);
    }

    // The windows use the previous step's speed, so a fast ball is still
    // caught further out towards the edge.
    double previous_dx = previous.ball_dx;
    double x = state.ball_x;
    if (previous_dx + left_window_offset < x && x < left_face &&
        overlaps_paddle(state, state.left_paddle_y))
        hit_paddle(state, left_face, speed_divisor, random, sounds);

    x = state.ball_x;  // a left hit has just moved the ball to the left face
    if (x + right_reach > right_paddle_x && x < previous_dx + right_window_offset &&
        overlaps_paddle(state, state.right_paddle_y))
        hit_paddle(state, right_face, speed_divisor, random, sounds);

    apply_angle_rule(state);
}
