// The computer's paddle: drifts to the middle, then tracks the ball on its half.
#pragma once

#include "match/match_state.h"

void move_computer_paddle(MatchState &state, PaddleSide side);
