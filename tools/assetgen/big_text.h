#pragma once
#include <allegro.h>

struct TextStyle {
    int top[3];     // fill colour at the top of the letters
    int bottom[3];  // fill colour at the bottom
    int outline[3];
    double outline_width;  // in output pixels, 0 for none
    int shadow[3];
    int shadow_dx, shadow_dy;
    double shadow_alpha;  // 0 for no shadow
};

// Draws text from Allegro's 8x8 font, scaled up with smoothed, anti-aliased
// edges, centred on cx with its top at y, onto a 32-bit bitmap.
void draw_big_text(BITMAP *dest, const char *text, int cx, int y, int scale,
                   const TextStyle &style);
