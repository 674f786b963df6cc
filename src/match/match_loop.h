// One whole match: set-up, steps paced by the 60 Hz tick, frames, lives and result.
#pragma once

#include "match/match_state.h"

// Returns when ESC ends the match or its result screen has been dismissed.
void run_match(MatchMode mode);

// Writes the lives left straight onto the display, over the last frame.
void show_lives_message(const MatchState &state, MatchMode mode);
