// --step-log FILE for the offline matches and the replays: each match of the
// run after a line beginning with '#', then one line per step (its number,
// the left and right inputs as bytes, the record's checksum after it), as
// the network match writes them. A replay writes the same step lines as the
// match that made it.
#pragma once

#include "engine/match_step.h"

#include <string>

// Where this run's offline and replayed matches are logged; appended to when
// a network match of the run has already written the file.
void use_step_log(const std::string &path, bool append);

// The header line of a match about to start, for the record as it starts.
void log_match_start(const MatchRecord &started, const std::string &what);
void log_step(const MatchRecord &after, const StepInput &left, const StepInput &right);
