// --step-log FILE: every match of the run, offline, over the network (from
// the command line or the menus) or replayed, in the order played, each after
// a line beginning with '#', then one line per step (its number, the left and
// right inputs as bytes, the record's checksum after it). A replay writes the
// same step lines as the match that made it.
#pragma once

#include "engine/match_step.h"

#include <string>

// Where this run's matches are logged: the file is started afresh by the
// run's first match, and every later one is added after it.
void use_step_log(const std::string &path);

// The header line of a match about to start, for the record as it starts.
void log_match_start(const MatchRecord &started, const std::string &what);
void log_step(const MatchRecord &after, const StepInput &left, const StepInput &right);
// A step's line as it stands: a network match's steps are logged once both
// sides agree on them, after they ran.
void log_step_line(int32_t step, uint8_t left_bits, uint8_t right_bits, uint32_t checksum_after);
