// How the ball turns back from the walls and the paddles.
#pragma once

#include "engine/effect.h"
#include "engine/match_state.h"

// The divisor every caller passes: paddle hits speed the ball up by 7/6, 4/3 or 3/2.
const int speed_divisor_of_play = 6;

// Bounces the ball off a wall and a paddle where it touches them, with spin,
// speed-up and the angle rule. Reads only ball_dx of previous; its draws
// come from random, its sounds go to sounds.
void rebound_ball(MatchState &state, const MatchState &previous, int speed_divisor,
                  MatchRandom &random, StepSounds &sounds);
