#include "screens/net_notices.h"

#include "core/colours.h"
#include "screens/screen_text.h"

#include <allegro.h>
#include <cstdio>

namespace {

const int corner_right_x = 638;
const int corner_y = 10;
// Rows of the text screens' grid: under the lives message (0 to 2) and the
// pause notice (4 and 5), so none of them meet.
const int waiting_row = 7;
const int seconds_row = 8;
const int plays_on_row = 9;
const int box_margin = 6;

void draw_box(BITMAP *dest, int half_width, int top, int bottom)
{
    rectfill(dest, text_centre_x - half_width, top, text_centre_x + half_width - 1, bottom,
             packed(notice_navy));
    rect(dest, text_centre_x - half_width, top, text_centre_x + half_width - 1, bottom,
         packed(text_green));
}

void draw_boxed_line(BITMAP *dest, int row, const char *line)
{
    draw_box(dest, text_length(font, line) / 2 + box_margin + 4, line_y(row) - box_margin,
             line_y(row) + text_height(font) + box_margin - 1);
    textout_centre_ex(dest, font, line, text_centre_x, line_y(row), packed(text_green), -1);
}

}  // namespace

void draw_own_paddle_line(BITMAP *dest, PaddleSide own)
{
    textout_right_ex(dest, font,
                     own == Left ? "You play the left paddle (Player 1)."
                                 : "You play the right paddle (Player 2).",
                     corner_right_x, corner_y, packed(text_green), -1);
}

void draw_waiting_notice(BITMAP *dest, int seconds_left)
{
    // Three dots: the built-in font has no ellipsis.
    const char *line = "Waiting for the other player...";
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "Giving up in %d s.", seconds_left);
    // One box for both rows, ending short of the line under the lives
    // message, which may show with it.
    draw_box(dest, text_length(font, line) / 2 + box_margin + 4, line_y(waiting_row) - box_margin,
             line_y(plays_on_row) - box_margin - 1);
    textout_centre_ex(dest, font, line, text_centre_x, line_y(waiting_row), packed(text_green), -1);
    textout_centre_ex(dest, font, seconds, text_centre_x, line_y(seconds_row), packed(text_green),
                      -1);
}

void draw_other_plays_on_notice(BITMAP *dest)
{
    draw_boxed_line(dest, plays_on_row, "The other player is asked to press ENTER.");
}

const char *own_paddle_result_line(PaddleSide own)
{
    return own == Left ? "You played the left paddle (Player 1)."
                       : "You played the right paddle (Player 2).";
}
