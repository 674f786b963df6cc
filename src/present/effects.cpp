#include "present/effects.h"

#include "present/asset_paths.h"
#include "present/sound_file.h"

#include <allegro.h>
#include <cstring>

LoadedEffect loaded_effects[5] = {
    {launch_ball_sound, nullptr, false}, {miss_ball_sound, nullptr, false},
    {hit_wall_sound, nullptr, false},    {hit_paddle_sound, nullptr, false},
    {menu_sound, nullptr, false},
};

namespace {

const int effect_volume = 255;
const int effect_pan = 127;
const int effect_frequency = 1000;  // the sample's own pitch

LoadedEffect *find_effect(const char *path)
{
    for (LoadedEffect &effect : loaded_effects)
        if (std::strcmp(effect.path, path) == 0)
            return &effect;
    return nullptr;
}

}  // namespace

void play_effect(const char *path)
{
    LoadedEffect *effect = find_effect(path);
    if (!effect)
        return;
    if (!effect->tried) {
        effect->tried = true;
        effect->sample = load_sound(path);
    }
    // Allegro crashes on a null sample: a missing or unreadable file is silence.
    if (effect->sample)
        play_sample(effect->sample, effect_volume, effect_pan, effect_frequency, 0);
}
