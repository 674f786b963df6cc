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

// The icons as C source for the window property _NET_WM_ICON, which docks
// and task bars read: an array of unsigned long called name holding, for
// each image, its width, its height and its pixels as 0xAARRGGBB, row by row.
std::string encode_net_wm_icon(const std::vector<IconImage> &images, const std::string &name);
