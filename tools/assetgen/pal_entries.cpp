/*
 * Fills Allegro palette entries, scaling 0..255 down to 0..63: 132 becomes 33.
 */
#include "pictures.h"

void set_pal_rgb(PALETTE pal, int index, int r, int g, int b)
{
    pal[index].r = r >> 2;
    pal[index].g = g >> 2;
    pal[index].b = b >> 2;
    pal[index].filler = 0;
}

void set_mask_entry(PALETTE pal)
{
    set_pal_rgb(pal, 0, 255, 0, 255);
}
