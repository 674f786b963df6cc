/*
 * Fills the whole back buffer with colour 0, which is black.
 */
#include "screens/screen_text.h"

#include "core/program_state.h"

#include <allegro.h>

void clear_to_black()
{
    rectfill(back_buffer, 0, 0, screen_width, screen_height, 0);
}
