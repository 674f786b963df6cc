#pragma once
#include <allegro.h>

// The level an n-bit channel of a 16-bit (5-6-5) screen shows, as Allegro
// expands it (its _rgb_scale_5 and _rgb_scale_6 tables: the bits repeated).
// Truncated back to n bits it gives level again.
int shown_level(int level, int bits);

// Dithers a 32-bit picture, in place, for a 5-6-5 screen: every pixel becomes
// a colour that Allegro's conversion to 16 bits keeps exactly, and the local
// average stays the colour drawn, so smooth shading shows no rings.
void dither_for_16_bits(BITMAP *bmp);
