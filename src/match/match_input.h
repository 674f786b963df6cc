// What the players ask of a match in one step, read from the input layer.
#pragma once

#include "engine/match_step.h"

// Go on (Choose: ENTER or a pad's button) held now, or pressed since the
// last call: a tap that comes and goes between two steps still counts. The
// presses are used up: the next call sees only those made after this one.
bool take_go_on();

// Reads the pads, then the paddle keys as they are held now, steering the
// mode's paddles: a press that comes and goes between two steps moves
// nothing. Go on is asked of both sides, whichever missed.
StepInputs sample_match_inputs(MatchMode mode);
