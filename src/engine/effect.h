// The sound effects, asked for by name. A step of a match lists its own; the
// screens report theirs. The game plays each through present/effects.h,
// tests record them.
#pragma once

enum class Effect { LaunchBall, MissBall, HitWall, HitPaddle, MenuKey };

// The sounds one step makes, in order (a wall and a paddle at most, in
// practice); the caller plays them, or keeps them for later.
const int max_sounds_per_step = 4;
struct StepSounds {
    int count;
    Effect list[max_sounds_per_step];
};

inline void add_sound(StepSounds &sounds, Effect effect)
{
    if (sounds.count < max_sounds_per_step)
        sounds.list[sounds.count++] = effect;
}

// Where reports go; until one is set they are dropped.
using EffectSink = void (*)(Effect);
void set_effect_sink(EffectSink sink);

void report_effect(Effect effect);
// Each sound of a step, in order.
void report_effects(const StepSounds &sounds);
