// Reading the game's BMP pictures safely.
#pragma once

#include "present/memory_file.h"

struct BITMAP;
struct RGB;

// Loads a BMP picture in the current colour depth, or returns null when the
// file is missing or damaged. Allegro's own reader trusts the run-length codes
// of a compressed picture and writes past its lines when a file is truncated
// or corrupt, and it allocates whatever size a header claims, so the file is
// read once, checked, and decoded from memory.
BITMAP *load_picture(const char *path);

// Like load_picture, but a paletted file stays an 8-bit picture and its
// palette comes back in pal; other files load in the current colour depth.
BITMAP *load_picture_paletted(const char *path, RGB *pal);

// The decoding steps of the two above, for a file already read: checked,
// then handed to Allegro's BMP reader.
BITMAP *picture_from_bytes(const FileBytes &file);
BITMAP *paletted_picture_from_bytes(const FileBytes &file, RGB *pal);

// Whether Allegro can decode these bytes without writing outside the picture
// or allocating more than a few times what the file really holds.
bool bmp_is_safe_to_decode(const FileBytes &file);
