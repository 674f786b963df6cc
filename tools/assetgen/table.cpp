#include "pictures.h"

#include "engine/geometry.h"

// The game draws this picture at screen (table_x, table_y) = (8, 33), so
// picture x = screen x - 8 and picture y = screen y - 33.
//
// The surface is light: the game writes its lives message in dark blue
// straight over the table, and only a light surface keeps that text easy to
// read. Rails, rim and net posts are dark, the painted lines and the net's
// tape white, as on a real table.
namespace {

const int width = 624;
const int height = 414;

enum TableInk {
    ink_surface = 0,  // index 0 costs nothing to decode; the table needs no mask entry
    ink_rim,
    ink_rail_lit,
    ink_line,  // the painted lines and the net's tape
    ink_net_shadow,
};

// Paddle columns (screen 20..39 and 600..619) stay plain surface.
const int left_paddle_last = left_paddle_x + paddle_width - 1 - table_x;
const int right_paddle_first = right_paddle_x - table_x;

// The miss lines, screen x 10 and 630.
const int goal_left = left_miss_line - table_x, goal_right = right_miss_line - table_x;
const int net_x = 311;  // screen 319..320
// Between the walls, screen rows 35..444.
const int play_top = top_wall - table_y, play_bottom = bottom_wall - 1 - table_y;
const int post_rows = 6;

void set_table_palette(PALETTE pal)
{
    for (int i = 0; i < PAL_SIZE; ++i)
        set_pal_rgb(pal, i, 0, 0, 0);
    set_pal_rgb(pal, ink_surface, 132, 184, 222);
    set_pal_rgb(pal, ink_rim, 26, 50, 92);
    set_pal_rgb(pal, ink_rail_lit, 50, 84, 140);
    set_pal_rgb(pal, ink_line, 244, 246, 250);
    // Darker than the surface, yet light enough under the lives message.
    set_pal_rgb(pal, ink_net_shadow, 124, 176, 216);
}

}  // namespace

BITMAP *make_table(PALETTE pal)
{
    set_table_palette(pal);
    BITMAP *bmp = create_bitmap_ex(8, width, height);
    if (!bmp)
        return nullptr;
    clear_to_color(bmp, ink_surface);

    // The table's dark rim beyond the miss lines, which are its white end lines.
    rectfill(bmp, 0, 0, goal_left - 1, height - 1, ink_rim);
    rectfill(bmp, goal_right + 1, 0, width - 1, height - 1, ink_rim);
    vline(bmp, goal_left, 0, height - 1, ink_line);
    vline(bmp, goal_right, 0, height - 1, ink_line);

    // Walls: dark rails with a lit top edge.
    hline(bmp, 0, 0, width - 1, ink_rail_lit);
    hline(bmp, 0, 1, width - 1, ink_rim);
    hline(bmp, 0, height - 2, width - 1, ink_rail_lit);
    hline(bmp, 0, height - 1, width - 1, ink_rim);

    // The table's long centre line, kept clear of the paddles' columns.
    const int mid = (play_top + play_bottom) / 2;
    rectfill(bmp, left_paddle_last + 6, mid, right_paddle_first - 6, mid + 1, ink_line);

    // The net: white tape with a soft shadow to its right, on dark posts at the rails.
    rectfill(bmp, net_x, play_top, net_x + 1, play_bottom, ink_line);
    vline(bmp, net_x + 2, play_top, play_bottom, ink_net_shadow);
    rectfill(bmp, net_x - 1, play_top, net_x + 3, play_top + post_rows - 1, ink_rim);
    rectfill(bmp, net_x - 1, play_bottom - post_rows + 1, net_x + 3, play_bottom, ink_rim);
    return bmp;
}
