/*
 * Registers, during static initialisation, a sink that appends each reported effect to one shared
 * list and then calls a test's hook, if one is set.
 */
#include "effect_recorder.h"

std::vector<Effect> played_effects;
std::function<void(Effect)> on_effect;

namespace {

void record(Effect effect)
{
    played_effects.push_back(effect);
    if (on_effect)
        on_effect(effect);
}

// Before any test runs.
const bool recording = (set_effect_sink(record), true);

}  // namespace

std::ostream &operator<<(std::ostream &out, Effect effect)
{
    const char *names[] = {"LaunchBall", "MissBall", "HitWall", "HitPaddle", "MenuKey"};
    return out << names[static_cast<int>(effect)];
}
