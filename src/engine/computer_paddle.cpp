/*
 * Moves one computer-steered paddle by at most one stride per step, the stride taken from the
 * difficulty. While the ball flies away the paddle drifts to a middle band; otherwise, a ball_dx
 * of zero included, it follows the ball, but only once the ball's centre is on its own half. Until
 * then it stands still.
 */
#include "engine/computer_paddle.h"

#include "engine/geometry.h"

namespace {

// Pixels per step for Easy, Medium, Hard and Impossible.
const double computer_speed[4] = {6.25, 9.375, 12.5, 15.625};

const double rest_band_top = 230;  // paddle centre while drifting
const double rest_band_bottom = 250;
const double half_line = 320;
const double dead_band = 10;  // ball centre this close to the paddle centre: stay
const double ball_centre = 7;
const double paddle_centre = 40;

double limited(double top)
{
    if (past_top_limit(top))
        return highest_paddle_top;
    if (past_bottom_limit(top))
        return lowest_paddle_top;
    return top;
}

}  // namespace

void move_computer_paddle(MatchState &state, PaddleSide side)
{
    float &paddle = (side == Left) ? state.left_paddle_y : state.right_paddle_y;
    double top = paddle;
    double speed = computer_speed[state.difficulty];
    double ball_dx = state.ball_dx;

    bool moving_away = (side == Left) ? ball_dx > 0 : ball_dx < 0;
    if (moving_away) {
        if (top + paddle_centre < rest_band_top)
            top += speed;
        else if (top + paddle_centre > rest_band_bottom)
            top -= speed;
    } else {
        double centre_x = static_cast<double>(state.ball_x) + ball_centre;
        bool on_own_half = (side == Left) ? centre_x < half_line : centre_x > half_line;
        if (!on_own_half)
            return;
        double centre_y = static_cast<double>(state.ball_y) + ball_centre;
        // The band is 20 pixels wide in all, more than the longest stride of 15.625, so the paddle
        // cannot jump across it and jitter around a level ball.
        if (centre_y < top + paddle_centre - dead_band)
            top -= speed;
        else if (centre_y > top + paddle_centre + dead_band)
            top += speed;
    }
    paddle = limited(top);
}
