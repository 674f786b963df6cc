// The computer's paddle: drifts to the middle, then tracks the ball on its half.
#pragma once

#include "match/match_state.h"

// Pixels per step for Easy, Medium, Hard and Impossible.
extern const double computer_speed[4];

void move_computer_paddle(MatchState &state, PaddleSide side);
