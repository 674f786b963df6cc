#include "screens/net_notices.h"

#include "core/colours.h"
#include "screens/screen_text.h"

#include <allegro.h>
#include <cstdio>

namespace {

const int corner_right_x = 638;
const int corner_y = 10;
const int corner_second_y = 20;
// A row of the text screens' grid under the lives message (0 to 2) and the
// pause notice (4 and 5), so that none of them meet.
const int waiting_row = 7;
const int seconds_row = 8;
const int box_margin = 6;

void draw_box(BITMAP *dest, int half_width, int top, int bottom)
{
    rectfill(dest, text_centre_x - half_width, top, text_centre_x + half_width - 1, bottom,
             packed(notice_navy));
    rect(dest, text_centre_x - half_width, top, text_centre_x + half_width - 1, bottom,
         packed(text_green));
}

}  // namespace

void draw_own_paddle_line(BITMAP *dest, PaddleSide own)
{
    textout_right_ex(dest, font,
                     own == Left ? "You play the left paddle (Player 1)."
                                 : "You play the right paddle (Player 2).",
                     corner_right_x, corner_y, packed(text_green), -1);
}

void draw_meet_way_line(BITMAP *dest, const char *way)
{
    textprintf_right_ex(dest, font, corner_right_x, corner_second_y, packed(text_green), -1,
                        "Joined by code: %s", way);
}

void draw_waiting_notice(BITMAP *dest, int seconds_left)
{
    // Three dots: the built-in font has no ellipsis.
    const char *line = "Waiting for the other player...";
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "Giving up in %d s.", seconds_left);
    // One box for both rows.
    draw_box(dest, text_length(font, line) / 2 + box_margin + 4, line_y(waiting_row) - box_margin,
             line_y(seconds_row + 1) - box_margin - 1);
    textout_centre_ex(dest, font, line, text_centre_x, line_y(waiting_row), packed(text_green), -1);
    textout_centre_ex(dest, font, seconds, text_centre_x, line_y(seconds_row), packed(text_green),
                      -1);
}

const char *own_paddle_result_line(PaddleSide own)
{
    return own == Left ? "You played the left paddle (Player 1)."
                       : "You played the right paddle (Player 2).";
}
