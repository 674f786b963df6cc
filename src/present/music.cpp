#include "present/music.h"

#include "present/asset_files.h"
#include "present/music_file.h"

#include <allegro.h>

namespace {

MIDI *background_music = nullptr;
bool paused = false;  // midi_pause()d, to go on with midi_resume()

}  // namespace

void start_music(bool on)
{
    background_music = load_music(background_music_file);
    // A missing tune is silence: Allegro ignores a null MIDI.
    if (!background_music)
        return;
    // play_midi loads the patches the tune uses before it returns; with the
    // music off it is stopped again before it has sounded.
    if (play_midi(background_music, 1) != 0 || on)
        return;
    stop_midi();
}

void set_music_playing(bool on)
{
    if (!background_music)
        return;
    if (on) {
        if (paused)
            midi_resume();
        else
            play_midi(background_music, 1);
        paused = false;
        return;
    }
    // Allegro's player learns its timer speed on its first run (midi_pos
    // counts up from there); midi_resume() brings it back at that speed, so a
    // player paused before it ever ran would never run again. Stopped then,
    // it starts afresh at the next M.
    if (midi_pos > 0) {
        midi_pause();
        paused = true;
    } else {
        stop_midi();
        paused = false;
    }
}

void stop_music()
{
    destroy_midi(background_music);
    background_music = nullptr;
    paused = false;
}
