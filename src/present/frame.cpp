#include "present/frame.h"

#include "core/colours.h"
#include "engine/geometry.h"
#include "present/asset_files.h"
#include "present/picture_file.h"

#include <allegro.h>

namespace {

const int lives_lines_x = 2;
const int left_lives_y = 10;
const int right_lives_y = 20;

// Scales the whole picture to w x h at (x, y), leaving out mask-coloured pixels.
void draw_scaled(BITMAP *picture, BITMAP *dest, int x, int y, int w, int h)
{
    masked_stretch_blit(picture, dest, 0, 0, picture->w, picture->h, x, y, w, h);
}

// The table is read as an 8-bit picture and converted by the copy itself,
// through its own palette: one pass over its pixels instead of a conversion
// at load time followed by a copy.
void draw_table(BITMAP *table, const RGB *pal, BITMAP *dest)
{
    select_palette(pal);
    blit(table, dest, 0, 0, table_x, table_y, table->w, table->h);
    unselect_palette();
}

}  // namespace

void draw_table_frame(BITMAP *dest, const MatchState &state)
{
    // A picture that fails to load is left out of this frame; the next frame
    // tries again.
    PALETTE table_palette;
    if (BITMAP *table = load_picture_paletted(table_picture, table_palette)) {
        draw_table(table, table_palette, dest);
        destroy_bitmap(table);
    }
    // Positions are truncated toward zero, as the conversion to int does.
    if (BITMAP *ball = load_picture(ball_picture)) {
        draw_scaled(ball, dest, static_cast<int>(state.ball_x), static_cast<int>(state.ball_y),
                    ball_size, ball_size);
        destroy_bitmap(ball);
    }
    // The paddles go over the ball.
    if (BITMAP *paddle = load_picture(paddle_picture)) {
        draw_scaled(paddle, dest, left_paddle_x, static_cast<int>(state.left_paddle_y),
                    paddle_width, paddle_height);
        draw_scaled(paddle, dest, right_paddle_x, static_cast<int>(state.right_paddle_y),
                    paddle_width, paddle_height);
        destroy_bitmap(paddle);
    }
    textprintf(dest, font, lives_lines_x, left_lives_y, packed(lives_green),
               "Left Paddle Lives Left: %d", state.left_lives);
    textprintf(dest, font, lives_lines_x, right_lives_y, packed(lives_green),
               "Right Paddle Lives Left: %d", state.right_lives);
}
