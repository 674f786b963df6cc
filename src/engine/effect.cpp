#include "engine/effect.h"

namespace {

EffectSink effect_sink = nullptr;

}  // namespace

void set_effect_sink(EffectSink sink)
{
    effect_sink = sink;
}

void report_effect(Effect effect)
{
    if (effect_sink)
        effect_sink(effect);
}

void report_effects(const StepSounds &sounds)
{
    for (int i = 0; i < sounds.count; i++)
        report_effect(sounds.list[i]);
}
