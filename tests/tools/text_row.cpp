// text_row TEXT...: each TEXT drawn as the game draws a line of its menus and
// text screens (Allegro's built-in 8x8 font, centred on the game's centre
// column of a 640-pixel row), printed as eight lines of 640 characters: '#'
// where a pixel is inked, '.' where not. The window tests compare a line of
// the screen with it, so a wrong word on a screen shows even where the line
// is as wide as the right one.
#include "screens/screen_text.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_row TEXT...\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    const int width = 640;
    const int height = 8;  // the font's
    BITMAP *row = create_bitmap_ex(8, width, height);
    if (!row)
        return 1;
    for (int i = 1; i < argc; i++) {
        clear_to_color(row, 0);
        textout_centre_ex(row, font, argv[i], text_centre_x, 0, 1, -1);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++)
                std::putchar(getpixel(row, x, y) ? '#' : '.');
            std::putchar('\n');
        }
    }
    destroy_bitmap(row);
    return 0;
}
