/*
 * Draws a filled box, its border and two centred lines onto the given bitmap, in that order, since
 * the fill would cover anything drawn before it.
 */
#include "screens/pause_notice.h"

#include "core/colours.h"
#include "screens/screen_text.h"

#include <allegro.h>

namespace {

// Below the rows of the lives message, so the two never meet.
const int first_line = 4;
const int box_half_width = 100;
const int box_margin = 8;

}  // namespace

void draw_pause_notice(BITMAP *dest)
{
    const int top = line_y(first_line) - box_margin;
    // line_y(4) is 240 and line_y(5) is 255, so the box runs from y 232 to 270; the bare 8 is the
    // height of Allegro's built-in font.
    const int bottom = line_y(first_line + 1) + 8 + box_margin - 1;
    rectfill(dest, text_centre_x - box_half_width, top, text_centre_x + box_half_width - 1, bottom,
             packed(notice_navy));
    rect(dest, text_centre_x - box_half_width, top, text_centre_x + box_half_width - 1, bottom,
         packed(text_green));
    textout_centre(dest, font, "Paused", text_centre_x, line_y(first_line), packed(text_green));
    textout_centre(dest, font, "Press P to play on", text_centre_x, line_y(first_line + 1),
                   packed(text_green));
}
