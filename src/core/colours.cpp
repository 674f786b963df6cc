/*
 * Packs red, green and blue into one pixel value through Allegro.
 */
#include "core/colours.h"

#include <allegro.h>

int packed(Rgb colour)
{
    return makecol(colour.red, colour.green, colour.blue);
}
