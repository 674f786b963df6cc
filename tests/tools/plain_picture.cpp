// plain_picture IN OUT: writes the picture IN, as the game reads it, to OUT
// as an uncompressed BMP (8-bit with its palette, or 24-bit), so that the
// window tests can compare the screen with it.
//
// The tests open pictures with Pillow, but Debian 12's Pillow misreads the
// run-length pictures the game draws every frame (it takes four bytes for a
// two-byte "move" code); Allegro's own decoder is the reference instead.
#include "present/picture_file.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: plain_picture IN OUT\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 1;
    set_color_depth(24);
    PALETTE pal;
    BITMAP *picture = load_picture_paletted(argv[1], pal);
    if (!picture) {
        std::fprintf(stderr, "plain_picture: %s cannot be read\n", argv[1]);
        return 1;
    }
    bool saved = save_bmp(argv[2], picture, pal) == 0;
    destroy_bitmap(picture);
    if (!saved)
        std::fprintf(stderr, "plain_picture: cannot write %s\n", argv[2]);
    return saved ? 0 : 1;
}
