#pragma once
#include "out_file.h"

#include <allegro.h>

// Encodes an 8-bit paletted bitmap as a run-length (RLE8) BMP. The game reloads
// its table, ball and paddle pictures every frame, and runs of one colour make
// these files a few kilobytes instead of a quarter megabyte.
Bytes encode_bmp_rle8(BITMAP *bmp, const PALETTE pal);
