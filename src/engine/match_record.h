// The record of a match: everything its next step depends on, so that a
// saved copy and the inputs replay it exactly. That is what lets a network
// side run ahead on a guess and go back when it was wrong, and a replay play
// a match again.
#pragma once

#include "engine/match_random.h"
#include "engine/match_state.h"

#include <cstdint>

// Where a match stands: in play, showing the lives message after a miss
// (until the side that missed goes on), or over.
enum class MatchPhase : int32_t { Playing, LivesMessage, Over };

struct MatchRecord {
    int32_t step;  // steps run so far
    MatchMode mode;
    MatchState state;
    // The rebound's snapshot of the latest step without a miss. An offline
    // match starts from its mode's snapshot as the last match of the mode
    // left it; a network match from zero.
    MatchState previous;
    MatchRandom random;
    MatchPhase phase;
    int32_t missed;  // the PaddleSide that missed last
};

// Three lives a side and a served ball, drawn from rand() through
// random_source; previous is the mode's snapshot.
void start_offline_match(MatchRecord &match, MatchMode mode, int difficulty,
                         const MatchState &previous);
// The same, drawing from a list of raw draws kept by the caller: a replay's.
void start_listed_match(MatchRecord &match, MatchMode mode, int difficulty,
                        const MatchState &previous, const int32_t *draws, uint64_t count);
// The same for a two-player network match, from the host's seed.
void start_network_match(MatchRecord &match, uint32_t seed);

// The record's fingerprint, the same on two machines while they agree: its
// numbers bit for bit, the generator by its count of draws.
uint32_t match_checksum(const MatchRecord &match);
