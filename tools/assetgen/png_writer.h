#pragma once
#include "out_file.h"

#include <cstdint>
#include <vector>

// One pixel of a picture with transparency, components 0..255.
struct Rgba {
    std::uint8_t r, g, b, a;
};

// A PNG (8-bit RGBA) of width x height pixels given row by row from the top.
// Desktop icons must be PNG, which Allegro 4 cannot write; libpng does.
Bytes encode_png(const std::vector<Rgba> &pixels, int width, int height);
