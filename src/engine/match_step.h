// One step of play, the game time of one 60 Hz tick, fed what the players ask.
#pragma once

#include "engine/match_state.h"

// Pixels a held key moves a paddle per step.
const double keyboard_paddle_speed = 12.5;

// What the players ask of each paddle, as it was held when the step was
// sampled. The mode says which paddles the players steer: the computer's
// are not read.
struct PaddleInput {
    bool left_up;
    bool left_down;
    bool right_up;
    bool right_down;
};

// Which paddle each player's asking steers in a mode: two players a paddle
// each (the left one's UP and DOWN, the right one's W and S); one player the
// left paddle with both pairs, once each way per step; no player none.
PaddleInput steered_paddles(MatchMode mode, bool left_up, bool left_down, bool right_up,
                            bool right_down);

// Rebounds, the miss tests, the paddles, the ball's move and the mode's
// previous_state, in that order. The sounds go to report_effect.
StepResult advance_match(MatchState &state, MatchMode mode, const PaddleInput &input);
