// One whole match: set-up, steps paced by the 60 Hz tick, frames, lives and result.
#pragma once

#include "engine/match_state.h"

// Returns when ESC ends the match, its result screen has been dismissed, or
// the player quits.
void run_match(MatchMode mode);
