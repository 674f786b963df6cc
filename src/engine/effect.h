// The sound effects, asked for by name. The engine and the screens report
// them; the game plays each through present/effects.h, tests record them.
#pragma once

enum class Effect { LaunchBall, MissBall, HitWall, HitPaddle, MenuKey };

// Where reports go; until one is set they are dropped.
using EffectSink = void (*)(Effect);
void set_effect_sink(EffectSink sink);
EffectSink current_effect_sink();

void report_effect(Effect effect);
