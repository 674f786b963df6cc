// Where a match's steps come from: the players at the keys and pads, a
// replay being watched (and, in time, the other side over the network). The
// driver (match/run_match.h) asks its source for each step's two inputs.
#pragma once

#include "engine/match_step.h"
#include "engine/replay.h"

// How a match goes past a lives message, and how it ends.
enum class MatchPlay {
    // By players: go on held answers the lives message and the step that
    // serves runs at once; the step that ends the match shows its result.
    Played,
    // A replay: its table shows from the start, a lives message stands a
    // moment and the replay's own next step serves; the match ends where the
    // replay's steps end, its last frame drawn before its result.
    Watched,
};

struct MatchSource {
    MatchPlay play;
    // Whether the source has another step for the match as it stands.
    bool (*has_step)(void *context, const MatchRecord &match);
    // Fills in the two inputs of the match's next step.
    void (*fill_inputs)(void *context, const MatchRecord &match, StepInputs &inputs);
    void *context;
};

// The keys and the pads, read as each step is taken (match/match_input.h).
MatchSource players_source();

// The steps of a replay, which must outlive the source.
MatchSource replay_source(const Replay &replay);
