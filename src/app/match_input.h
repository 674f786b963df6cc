// What the players ask of a match in one step, read from the input layer.
#pragma once

#include "engine/match_step.h"

// Go on (Choose: ENTER or a pad's button) held now, or pressed since the
// last look: a tap that comes and goes between two steps still counts.
bool go_on_asked();

// Reads the pads, then the paddle keys as they are held now, steering the
// mode's paddles: a press that comes and goes between two steps moves
// nothing. Go on is asked of both sides, whichever missed.
StepInputs sample_match_inputs(MatchMode mode);
