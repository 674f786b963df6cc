// One step of play: the game time of one 60 Hz tick.
#pragma once

#include "match/match_state.h"

// Pixels a held key moves a paddle per step.
const double keyboard_paddle_speed = 12.5;

StepResult match_step(MatchState &state, MatchMode mode);
