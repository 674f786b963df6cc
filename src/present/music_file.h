// Reading the game's Standard MIDI File safely.
#pragma once

#include "present/memory_file.h"

struct MIDI;

// Loads a MIDI file, or returns null when it is missing or damaged. Allegro's
// own reader allocates whatever length each track header claims, and its
// player reads a track's events until it meets the end-of-track event, so
// the file is read once, checked event by event, and decoded from memory.
MIDI *load_music(const char *path);

// The decoding step of load_music, for a file already read.
MIDI *music_from_bytes(const FileBytes &file);

// The Standard MIDI File in these bytes: the whole file, or the data chunk of
// a RIFF (RMID) wrapper. False if there is none.
bool unwrap_midi(const FileBytes &file, FileBytes &midi);

// Whether a Standard MIDI File (unwrapped) has 1 to 32 tracks that it really
// holds, each a well-formed run of events ending with an end-of-track event.
bool midi_is_safe_to_load(const FileBytes &midi);
