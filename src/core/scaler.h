// Enlarges the 16-bit 640x480 picture by a whole number for the display:
// every game pixel becomes a k x k block of one colour, in the display's own
// colour depth, so Allegro copies the result to the display without
// converting it again.
#pragma once

#include <cstdint>
#include <vector>

struct BITMAP;

struct Scaler {
    int scale = 1;
    int depth = 16;                 // of the bitmaps scaled into: 16 or 32
    std::vector<uint32_t> colour;   // each 16-bit pixel in the display's depth
};

// Once per display mode, after set_gfx_mode: the colour table uses Allegro's
// own packing for that depth.
void prepare_scaler(Scaler &scaler, int scale, int depth);

// Rows [first, first + rows) of the picture, enlarged into the top of band
// (at least 640 * scale wide and rows * scale high, in the scaler's depth).
void scale_rows(const Scaler &scaler, BITMAP *picture, int first, int rows, BITMAP *band);
