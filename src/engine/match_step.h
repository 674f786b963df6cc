// One step of play, the game time of one 60 Hz tick, fed the keys held.
#pragma once

#include "engine/match_state.h"

// Pixels a held key moves a paddle per step.
const double keyboard_paddle_speed = 12.5;

// The paddle keys as they were held when the step was sampled. Which paddle
// each one steers depends on the mode.
struct PaddleInput {
    bool up;    // the arrow keys
    bool down;
    bool w;
    bool s;
};

// Rebounds, the miss tests, the paddles, the ball's move and the mode's
// previous_state, in that order. The sounds go to report_effect.
StepResult advance_match(MatchState &state, MatchMode mode, const PaddleInput &input);
