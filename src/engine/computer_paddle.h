// The computer's paddle: drifts to the middle, then tracks the ball on its half.
#pragma once

#include "engine/match_state.h"

void move_computer_paddle(MatchState &state, PaddleSide side);
