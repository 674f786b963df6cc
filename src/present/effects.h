// Sound effects: every effect of the game is played through play_effect.
#pragma once

#include "engine/effect.h"

struct SAMPLE;

// One entry per effect, in the order of Effect; the sample is loaded at the
// effect's first play and kept until the process ends.
struct LoadedEffect {
    const char *path;
    SAMPLE *sample;
    bool tried;  // a file that failed to load is not read again: that effect stays silent
};

extern LoadedEffect loaded_effects[5];

// Plays the effect's file once, at full volume, without waiting.
void play_effect(Effect effect);
