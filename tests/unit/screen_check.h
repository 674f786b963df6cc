// Reading what a screen drew into the back buffer.
#pragma once

#include <string>
#include <vector>

struct BITMAP;

// One line of text as a screen should show it, centred on x = 320.
struct ExpectedLine {
    int y;
    std::string text;
    int red, green, blue;
};

// Renders the lines on black, as the text screens compose them.
BITMAP *render_lines(const std::vector<ExpectedLine> &lines);

// How many pixels differ between two 640x480 bitmaps.
int differing_pixels(BITMAP *a, BITMAP *b);

// How many pixels of the bitmap differ from the lines rendered on black.
int pixels_unlike_lines(BITMAP *bitmap, const std::vector<ExpectedLine> &lines);

// How many pixels of a row band have the colour.
int pixels_in_band(BITMAP *bitmap, int top, int height, int colour);
