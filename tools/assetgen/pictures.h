#pragma once
#include <allegro.h>

// Each maker returns a new bitmap (the caller destroys it) and fills pal.
// The welcome screen is true colour; the pictures the game reloads every
// frame are 8-bit. The ball and paddle keep palette index 0 for the
// transparent mask colour; the table, drawn without a mask, uses it for its
// surface, which the run-length codes then skip.
BITMAP *make_welcome(PALETTE pal);
// The welcome picture before its dithering for the game's 16-bit screen.
BITMAP *make_welcome_drawn(PALETTE pal);
BITMAP *make_table(PALETTE pal);
BITMAP *make_ball(PALETTE pal);
BITMAP *make_paddle(PALETTE pal);

// Sets one palette entry from 8-bit components (Allegro keeps 6 bits).
void set_pal_rgb(PALETTE pal, int index, int r, int g, int b);

// Palette index 0: bright pink, which Allegro turns into the mask colour.
void set_mask_entry(PALETTE pal);
