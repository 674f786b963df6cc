#include "pictures.h"

// The game draws this picture at screen (8, 33), so picture x = screen x - 8
// and picture y = screen y - 33.
namespace {

const int width = 624;
const int height = 414;

enum TableInk {
    ink_surface = 0,  // index 0 costs nothing to decode; the table needs no mask entry
    ink_margin,
    ink_wall_light,
    ink_wall_dark,
    ink_line,
    ink_net,
    ink_net_shadow,
};

// Paddle columns (screen 20..39 and 600..619) stay plain surface.
const int left_paddle_last = 31;
const int right_paddle_first = 592;

const int goal_left = 2, goal_right = 622;
const int net_x = 311;  // screen 319..320
const int play_top = 2, play_bottom = 411;

void set_table_palette(PALETTE pal)
{
    for (int i = 0; i < PAL_SIZE; ++i)
        set_pal_rgb(pal, i, 0, 0, 0);
    set_pal_rgb(pal, ink_surface, 24, 76, 128);
    set_pal_rgb(pal, ink_margin, 18, 58, 100);
    set_pal_rgb(pal, ink_wall_light, 236, 240, 244);
    set_pal_rgb(pal, ink_wall_dark, 188, 200, 212);
    set_pal_rgb(pal, ink_line, 72, 116, 160);
    set_pal_rgb(pal, ink_net, 224, 228, 232);
    set_pal_rgb(pal, ink_net_shadow, 16, 54, 92);
}

}  // namespace

BITMAP *make_table(PALETTE pal)
{
    set_table_palette(pal);
    BITMAP *bmp = create_bitmap_ex(8, width, height);
    if (!bmp)
        return nullptr;
    clear_to_color(bmp, ink_surface);

    // A slightly darker margin outside the miss lines.
    rectfill(bmp, 0, 0, goal_left - 1, height - 1, ink_margin);
    rectfill(bmp, goal_right + 1, 0, width - 1, height - 1, ink_margin);
    vline(bmp, goal_left, 0, height - 1, ink_line);
    vline(bmp, goal_right, 0, height - 1, ink_line);

    // Walls: a lit top edge over a shaded one, so they read as raised rails.
    hline(bmp, 0, 0, width - 1, ink_wall_light);
    hline(bmp, 0, 1, width - 1, ink_wall_dark);
    hline(bmp, 0, height - 2, width - 1, ink_wall_light);
    hline(bmp, 0, height - 1, width - 1, ink_wall_dark);

    // The table's long centre line, kept clear of the paddles' columns.
    const int mid = (play_top + play_bottom) / 2;
    hline(bmp, left_paddle_last + 6, mid, right_paddle_first - 6, ink_line);

    // Dashed net, with a one-pixel shadow to the right of each dash.
    for (int y = play_top + 2; y <= play_bottom - 2; y += 14) {
        int end = y + 8 < play_bottom - 2 ? y + 8 : play_bottom - 2;
        rectfill(bmp, net_x, y, net_x + 1, end, ink_net);
        vline(bmp, net_x + 2, y + 1, end + 1, ink_net_shadow);
    }
    return bmp;
}
