/*
 * Sets a match record to its starting values. Each serve takes two draws, the sideways sign and
 * then the downward speed, so a replay depends on that order.
 */
#include "engine/match_state.h"

#include "engine/random.h"

MatchState previous_state[3];

namespace {

const double serve_speed = 1.5;

}  // namespace

void serve_ball(MatchState &state)
{
    state.ball_x = serve_x;
    state.ball_y = serve_y;
    // Sign first, then the downward speed: 1.5, 3.0 or 4.5.
    int r1 = random_draw();
    state.ball_dx = (r1 % 2 == 0) ? serve_speed : -serve_speed;
    int r2 = random_draw();
    state.ball_dy = (r2 % 3 + 1) * serve_speed;
}

// Leaves difficulty and speed_factor as the caller had them.
void new_match(MatchState &state)
{
    serve_ball(state);
    state.left_lives = starting_lives;
    state.right_lives = starting_lives;
    state.left_paddle_y = left_paddle_start;
    state.right_paddle_y = right_paddle_start;
}
