#include "present/effects.h"

#include "present/asset_files.h"
#include "present/sound_file.h"

#include <allegro.h>

LoadedEffect loaded_effects[5] = {
    {launch_ball_sound, nullptr, false},  // Effect::LaunchBall
    {miss_ball_sound, nullptr, false},    // Effect::MissBall
    {hit_wall_sound, nullptr, false},     // Effect::HitWall
    {hit_paddle_sound, nullptr, false},   // Effect::HitPaddle
    {menu_sound, nullptr, false},         // Effect::MenuKey
};

namespace {

const int effect_volume = 255;
const int effect_pan = 127;  // one step left of the centre
const int effect_frequency = 1000;  // the sample's own pitch

}  // namespace

void play_effect(Effect effect)
{
    LoadedEffect &entry = loaded_effects[static_cast<int>(effect)];
    if (!entry.tried) {
        entry.tried = true;
        entry.sample = load_sound(entry.path);
    }
    // Allegro crashes on a null sample: a missing or unreadable file is silence.
    if (entry.sample)
        play_sample(entry.sample, effect_volume, effect_pan, effect_frequency, 0);
}
