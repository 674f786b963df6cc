// The match driver: every match played or watched in the window runs here,
// one step per 60 Hz tick (match/match_pace.h), its steps fed by its source
// (match/match_source.h) and kept as they run (match/keeping.h), a frame
// after each batch of steps, with its lives message, its pause and its result
// as phases of the one loop. Every pass of its waits is a turn (core/turn.h).
#pragma once

#include "match/keeping.h"
#include "match/match_source.h"

enum class MatchEnd {
    Finished,  // played or watched to its end, and its result screen dismissed
    Left,      // ESC (or a pad's back button)
    Quit,      // the player quit the game
    RanOut,    // a replay's steps ended before its match did: it was left there
};

// Runs the match from its record, set up and its keeping started by the
// caller, until it ends.
MatchEnd run_match(MatchRecord &match, const MatchSource &source, MatchKeeping &keeping);
