// The matches the program's flow starts: an offline match as the menus start
// it, and a replay as the command line asks for it; both set up here and run
// by the match driver (match/run_match.h).
#pragma once

#include "engine/match_state.h"
#include "engine/replay.h"

#include <string>

// One snapshot per mode of the table as the latest step without a miss left
// it (the rebound reads its ball_dx): handed to each match of the mode and
// taken back at its end.
extern MatchState previous_state[3];

// Returns when ESC ends the match, its result screen has been dismissed, or
// the player quits. Its replay is saved as it ends.
void run_match(MatchMode mode);

// Plays a replay back in the window, step by step at the match's own speed,
// with its sounds; P pauses, ESC leaves. Its lives messages stand a moment
// each; a match played to its end ends on its result screen (ENTER).
void watch_replay(const Replay &replay, const std::string &name);
