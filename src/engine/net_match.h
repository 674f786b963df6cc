// A match both sides of a network game run, step by step, from the same
// inputs. Everything that decides the next step is in the record, the waits
// of a match included, so that a saved copy and the inputs replay it exactly:
// that is what lets a side run ahead on a guess and go back when it was wrong.
#pragma once

#include "engine/match_state.h"
#include "engine/shared_random.h"

#include <cstdint>

// One player's asking in one step: a byte on the wire.
enum NetInputBits : uint8_t { NetUp = 1, NetDown = 2, NetResume = 4 };
const uint8_t net_input_mask = NetUp | NetDown | NetResume;

// Where a network match stands: in play, showing the lives message after a
// miss (until the player who missed resumes), or over.
enum class NetPhase : int32_t { Playing, LivesMessage, Over };

struct NetMatch {
    int32_t step;  // steps run so far
    MatchState state;
    // The rebound's snapshot of the latest step without a miss: the mode's
    // previous_state offline, the match's own here, starting at zero.
    MatchState previous;
    SharedRandom random;
    NetPhase phase;
    int32_t missed;  // the PaddleSide that missed last
};

// Three lives a side and a served ball, from the host's seed.
void start_net_match(NetMatch &match, uint32_t seed);

// One step, fed the host's input (the left paddle) and the guest's (the
// right). In play it is a two-player step of the offline game; a miss takes
// a life and shows the lives message, or ends the match. The lives message
// waits for NetResume from the side that missed, which serves the ball.
// The offline game's previous_state and rand() are left as they were.
StepResult step_net_match(NetMatch &match, uint8_t left, uint8_t right);

// The record's fingerprint, the same on both sides while they agree: its
// numbers bit for bit, the generator by its count of draws.
uint32_t net_match_checksum(const NetMatch &match);
