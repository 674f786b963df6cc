// Reading the game's WAV sound effects safely.
#pragma once

#include "present/memory_file.h"

struct SAMPLE;

// Loads a WAV file, or returns null when it is missing or damaged. Allegro's
// own reader allocates whatever length the data chunk claims before it reads
// it, so the file is read once, checked, and decoded from memory.
SAMPLE *load_sound(const char *path);

// The decoding step of load_sound, for a file already read.
SAMPLE *sound_from_bytes(const FileBytes &file);

// Whether Allegro's WAV reader finds in these bytes exactly one plain PCM
// format and one non-empty data chunk of whole sample frames that the file
// really holds.
bool wav_is_safe_to_load(const FileBytes &file);
