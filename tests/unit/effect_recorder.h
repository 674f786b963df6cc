// Stands in for the game's sound player: remembers what was played.
#pragma once

#include <functional>
#include <string>
#include <vector>

extern std::vector<std::string> played_effects;

// Called at every play, after it is recorded; tests use it to act at a sound.
extern std::function<void(const std::string &)> on_effect;
