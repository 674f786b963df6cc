/*
 * Checks a drawn picture by reading it back pixel by pixel: the expected lines are rendered into a
 * bitmap of their own, and the result is the number of unequal pixels, 0 for a perfect match.
 */
#include "screen_check.h"

#include <allegro.h>

BITMAP *render_lines(const std::vector<ExpectedLine> &lines)
{
    BITMAP *expected = create_bitmap(640, 480);
    // create_bitmap does not clear its memory, and stale pixels would count as differences.
    clear_bitmap(expected);
    for (const ExpectedLine &line : lines)
        textout_centre(expected, font, line.text.c_str(), 320, line.y,
                       makecol(line.red, line.green, line.blue));
    return expected;
}

int differing_pixels(BITMAP *a, BITMAP *b)
{
    int count = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            count += getpixel(a, x, y) != getpixel(b, x, y);
    return count;
}

int pixels_unlike_lines(BITMAP *bitmap, const std::vector<ExpectedLine> &lines)
{
    BITMAP *expected = render_lines(lines);
    int count = differing_pixels(bitmap, expected);
    destroy_bitmap(expected);
    return count;
}

int pixels_in_band(BITMAP *bitmap, int top, int height, int colour)
{
    int count = 0;
    for (int y = top; y < top + height; y++)
        for (int x = 0; x < bitmap->w; x++)
            count += getpixel(bitmap, x, y) == colour;
    return count;
}
