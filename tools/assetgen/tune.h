#pragma once
#include "midi_writer.h"

const int tune_ticks_per_quarter = 480;

// "Bolvex" theme: 16 bars of 4/4 at 120 bpm (32 s) that loop seamlessly:
// a flute melody, finger bass, electric piano off-beats and a drum kit.
std::vector<MidiTrack> make_tune();
