// Runs the engine's step in a test: a record in play from a table as given,
// its sounds reported to the test's recorder (effect_recorder.h) in order.
#pragma once

#include "engine/match_step.h"

// An offline match of the mode in play with this table, drawing from
// random_source, the previous snapshot as given.
MatchRecord record_in_play(MatchMode mode, const MatchState &state,
                           const MatchState &previous = MatchState{});

StepResult step(MatchRecord &match, const StepInputs &inputs);
StepResult step(MatchRecord &match, const StepInput &left, const StepInput &right);
