// One step of a match as the game plays it: the keys held now, fed to the engine.
#pragma once

#include "engine/match_state.h"

// Samples the paddle keys from the keyboard and advances the match one step.
StepResult match_step(MatchState &state, MatchMode mode);
