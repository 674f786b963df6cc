#include "effect_recorder.h"

#include "present/effects.h"

std::vector<std::string> played_effects;
std::function<void(const std::string &)> on_effect;

void play_effect(const char *path)
{
    played_effects.push_back(path);
    if (on_effect)
        on_effect(path);
}
