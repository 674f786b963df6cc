/*
 * Passes each reported effect to the one program-wide sink, or drops it when none is set.
 */
#include "engine/effect.h"

namespace {

EffectSink effect_sink = nullptr;

}  // namespace

void set_effect_sink(EffectSink sink)
{
    effect_sink = sink;
}

EffectSink current_effect_sink()
{
    return effect_sink;
}

void report_effect(Effect effect)
{
    if (effect_sink)
        effect_sink(effect);
}
