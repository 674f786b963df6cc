// A match kept to be watched again: how it started, what its draws gave and
// each step's inputs, in a small file of our own. Players share these files,
// so the one reader takes nothing on trust: every field is checked, and the
// match is played through once, headless, to the step and checksum the file
// says it ends on, before any of it is shown.
#pragma once

#include "engine/match_step.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

const uint16_t replay_version = 1;
const int32_t largest_replay_steps = 1 << 22;  // over 19 hours of play
const int32_t largest_replay_draws = 1 << 22;
const size_t replay_header_size = 68;
// A file with every draw and a run of inputs for every step, at the limits.
const size_t largest_replay_file =
    replay_header_size + 4 * size_t(largest_replay_draws) + 3 * size_t(largest_replay_steps);

struct Replay {
    MatchMode mode;
    int32_t difficulty;
    MatchState previous;          // the mode's snapshot the match started from
    std::vector<int32_t> draws;   // the raw values rand() gave, the first serve's first
    std::vector<uint8_t> inputs;  // a step's: the left side's bits, the right side's above them
    uint32_t last_checksum;       // the record's after the last step
};

// Recording: the replay of a match just started offline, then each step's
// inputs and draws. False once the match outgrows what a replay may hold:
// it is then no longer kept.
void start_replay(Replay &replay, const MatchRecord &started);
bool add_replay_step(Replay &replay, const MatchRecord &after, const StepInput &left,
                     const StepInput &right);

// Playing: the match as it started, drawing from the replay's list (which
// must outlive the record), and the inputs of one of its steps.
void start_replayed_match(MatchRecord &match, const Replay &replay);
StepInputs replay_inputs(const Replay &replay, int32_t step);

// The file: a header, the draws, the inputs as runs of steps alike.
std::vector<uint8_t> replay_bytes(const Replay &replay);
// False, with problem set to one short phrase, for anything but a replay
// this version writes whose match plays to its end as it says.
bool read_replay(const uint8_t *data, size_t size, Replay &replay, std::string &problem);
