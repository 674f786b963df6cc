#include "present/music.h"

#include "core/player_keys.h"
#include "present/asset_files.h"
#include "present/music_file.h"

#include <allegro.h>

namespace {

MIDI *background_music = nullptr;

}  // namespace

void start_music()
{
    background_music = load_music(background_music_file);
    // A missing tune is silence: Allegro ignores a null MIDI.
    play_midi(background_music, 1);
    // Held where it is when the player keeps the music off; M lets it go on.
    if (!music_on())
        midi_pause();
}

void stop_music()
{
    destroy_midi(background_music);
    background_music = nullptr;
}
