// Reading the game's BMP pictures safely.
#pragma once

#include <vector>

struct BITMAP;
struct RGB;

// Loads a BMP picture in the current colour depth, or returns null when the
// file is missing or damaged. Allegro's own reader trusts the run-length codes
// of a compressed picture and writes past its lines when a file is truncated
// or corrupt, so the file is read once, checked, and decoded from memory.
BITMAP *load_picture(const char *path);

// Like load_picture, but a paletted file stays an 8-bit picture and its
// palette comes back in pal; other files load in the current colour depth.
BITMAP *load_picture_paletted(const char *path, RGB *pal);

// Whether Allegro can decode these bytes without writing outside the picture.
bool bmp_is_safe_to_decode(const std::vector<unsigned char> &file);
