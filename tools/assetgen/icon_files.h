#pragma once
#include "png_writer.h"

#include <string>
#include <vector>

// The sizes the Windows icon holds, in pixels.
const int windows_icon_sizes[] = {16, 24, 32, 48, 64, 128, 256};

// One square picture of an icon.
struct IconImage {
    int size;
    std::vector<Rgba> pixels;
};

// A Windows .ico file holding each image as PNG, which Windows reads at every
// size since Vista.
Bytes encode_ico(const std::vector<IconImage> &images);

// An XPM picture, which is C source: an array of strings called name, for
// Allegro's X11 window icon. Pixels less than half opaque are transparent.
std::string encode_xpm(const IconImage &image, const std::string &name);
