#pragma once
#include "png_writer.h"

#include <vector>

// The square sizes the desktop icon is drawn at, in pixels.
const int icon_sizes[] = {32, 48, 64, 128, 256};

// The desktop icon at size x size pixels: a red paddle and a ball over a
// rounded blue table tile, on a transparent background.
std::vector<Rgba> make_icon(int size);
