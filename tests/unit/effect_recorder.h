// Stands in for the game's sound player: remembers the effects reported, in
// order. Every test binary that links it records from program start.
#pragma once

#include "engine/effect.h"

#include <functional>
#include <ostream>
#include <vector>

extern std::vector<Effect> played_effects;

// Called at every report, after it is recorded; tests use it to act at a sound.
extern std::function<void(Effect)> on_effect;

// For readable failures.
std::ostream &operator<<(std::ostream &out, Effect effect);
