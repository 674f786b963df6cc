#include "engine/match_state.h"


namespace {

const double serve_speed = 1.5;

}  // namespace

void serve_ball(MatchState &state, MatchRandom &random)
{
    state.ball_x = serve_x;
    state.ball_y = serve_y;
    // Sign first, then the downward speed: 1.5, 3.0 or 4.5.
    int r1 = match_draw(random);
    state.ball_dx = (r1 % 2 == 0) ? serve_speed : -serve_speed;
    int r2 = match_draw(random);
    state.ball_dy = (r2 % 3 + 1) * serve_speed;
}

void new_match(MatchState &state, MatchRandom &random)
{
    serve_ball(state, random);
    state.left_lives = starting_lives;
    state.right_lives = starting_lives;
    state.left_paddle_y = left_paddle_start;
    state.right_paddle_y = right_paddle_start;
}
