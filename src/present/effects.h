// Sound effects: every effect of the game is played through play_effect.
#pragma once

struct SAMPLE;

// One entry per effect file; the sample is loaded at the effect's first play
// and kept until the process ends.
struct LoadedEffect {
    const char *path;
    SAMPLE *sample;
    bool tried;  // a file that failed to load is not read again: that effect stays silent
};

extern LoadedEffect loaded_effects[5];

// Plays one of the five effect files once, at full volume, without waiting.
void play_effect(const char *path);
