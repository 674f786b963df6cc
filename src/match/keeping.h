// What is kept of a match as its steps run: each step's line in the step log
// (match/step_log.h), after the match's own '#' line, and the match's replay,
// captured step by step as it plays.
#pragma once

#include "engine/match_step.h"
#include "engine/replay.h"

#include <string>

struct MatchKeeping {
    Replay replay;
    bool capturing;  // false: no replay kept (one being watched, or a match grown too long)
};

// Starts keeping a match just started: its header line says what it is
// ("a match", "the replay NAME"); capture: whether its replay is kept.
void start_keeping(MatchKeeping &keeping, const MatchRecord &started, const std::string &what,
                   bool capture);

// After each step: its line, and its inputs and draws in the replay.
void keep_step(MatchKeeping &keeping, const MatchRecord &after, const StepInputs &inputs);

// Whether the match has a replay to save: one was captured, and of a step at least.
bool has_replay(const MatchKeeping &keeping, const MatchRecord &match);
