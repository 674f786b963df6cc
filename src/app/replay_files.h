// The replays on disk: every match, offline or network, is saved as played to the
// folder "replays" beside the settings file, the last 20 kept.
#pragma once

#include "engine/replay.h"

#include <string>

const int replays_kept = 20;

// Where they go; empty when the settings file has no home.
std::string replays_folder();

// Saves a match's replay under a new name made of the time and the mode,
// then removes the oldest beyond the last replays_kept. A replay that cannot
// be saved is told on stderr, once a run.
void save_replay(const Replay &replay);

// Reads and checks a replay file; false with problem saying in a few words
// what is wrong with it.
bool load_replay(const std::string &path, Replay &replay, std::string &problem);
