/*
 * Draws whole frames into a memory bitmap and checks them pixel by pixel. The fixture saves small
 * one-colour pictures to disk and sets up a plain match state; a test may change the state or the
 * files before it calls draw_table_frame. Most checks pair a pixel just inside a picture's
 * expected edge with one just outside, so an error of one pixel in place or size shows up.
 */
#include "picture_fixture.h"
#include "present/asset_files.h"
#include "present/frame.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

// Small pictures in colours that cannot be confused: a table of the right
// size, a ball and a paddle whose corners are the mask colour.
class TableFrame : public testing::Test {
  protected:
    void SetUp() override
    {
        table_colour = makecol(0, 80, 160);
        ball_colour = makecol(255, 255, 0);
        paddle_colour = makecol(255, 128, 0);
        mask = makecol(255, 0, 255);
        save_table(table_colour);
        BITMAP *ball = create_bitmap(5, 5);
        clear_to_color(ball, ball_colour);
        putpixel(ball, 0, 0, mask);  // scaled x3: the top-left 3x3 is see-through
        assets.save_picture(ball_picture, ball);
        destroy_bitmap(ball);
        BITMAP *paddle = create_bitmap(4, 8);
        clear_to_color(paddle, paddle_colour);
        putpixel(paddle, 3, 7, mask);  // scaled x5 and x10: bottom-right 5x10
        assets.save_picture(paddle_picture, paddle);
        destroy_bitmap(paddle);
        // Made at the current colour depth, which makecol uses as well, so getpixel results
        // compare directly with makecol values.
        dest = create_bitmap(640, 480);
        // A new bitmap's content is undefined; once cleared, a pixel that reads 0 after drawing
        // counts as untouched.
        clear_bitmap(dest);
        state = MatchState{};
        state.left_lives = 3;
        state.right_lives = 2;
        state.ball_x = 300;
        state.ball_y = 200;
        // With these values nothing overlaps: the ball covers columns 300 to 314, while the
        // paddles stand in columns 20 to 39 and 600 to 619.
        state.left_paddle_y = 40;
        state.right_paddle_y = 70;
    }
    void TearDown() override { destroy_bitmap(dest); }

    void save_table(int colour)
    {
        BITMAP *table = create_bitmap(624, 414);
        clear_to_color(table, colour);
        assets.save_picture(table_picture, table);
        destroy_bitmap(table);
    }

    int pixel(int x, int y) { return getpixel(dest, x, y); }

    AssetFolder assets;
    BITMAP *dest = nullptr;
    MatchState state;
    int table_colour, ball_colour, paddle_colour, mask;
};

TEST_F(TableFrame, CopiesTheTableUnscaledAtItsCorner)
{
    draw_table_frame(dest, state);
    EXPECT_EQ(pixel(8, 33), table_colour);
    // The last table pixel: 8 + 624 - 1 = 631 and 33 + 414 - 1 = 446.
    EXPECT_EQ(pixel(631, 446), table_colour);
    EXPECT_EQ(pixel(7, 33), 0);
    EXPECT_EQ(pixel(8, 32), 0);
    EXPECT_EQ(pixel(632, 446), 0);
    EXPECT_EQ(pixel(631, 447), 0);
}

struct BallCase {
    float x, y;
    int left, top;  // where the ball's corner lands
};

class BallPosition : public TableFrame, public testing::WithParamInterface<BallCase> {};

TEST_P(BallPosition, TruncatesTowardZeroAndScalesTo15By15)
{
    BallCase c = GetParam();
    state.ball_x = c.x;
    state.ball_y = c.y;
    // The paddles then cover rows 300 to 379. Left at row 40, the left one would hide part of the
    // ball in the case at (12, 100), whose columns 12 to 26 reach into the paddle's 20 to 39.
    state.left_paddle_y = state.right_paddle_y = 300;  // out of the ball's way
    draw_table_frame(dest, state);
    int right = c.left + 14, bottom = c.top + 14;
    EXPECT_EQ(pixel(right, bottom), ball_colour);
    EXPECT_EQ(pixel(right + 1, bottom), table_colour);
    EXPECT_EQ(pixel(right, bottom + 1), table_colour);
    EXPECT_EQ(pixel(right, c.top), ball_colour);
    EXPECT_EQ(pixel(right, c.top - 1), table_colour);
    // With a negative left the masked corner lies outside the bitmap, where getpixel returns -1,
    // so there is nothing to compare.
    if (c.left >= 0) {
        // The masked corner lets the table through; the next pixel is ball.
        EXPECT_EQ(pixel(c.left, c.top), table_colour);
        EXPECT_EQ(pixel(c.left + 3, c.top), ball_colour);
        EXPECT_EQ(pixel(c.left - 1, c.top + 5), table_colour);
    }
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Positions, BallPosition,
                         testing::Values(BallCase{300, 200, 300, 200},
                                         BallCase{12.9f, 100.99f, 12, 100},
                                         BallCase{-4.5f, 200, -4, 200}));
// clang-format on

TEST_F(BallPosition, ClipsABallPartlyOffTheLeftEdge)
{
    // Truncated, the corner is at column -4 and the ball ends at -4 + 14 = 10. Rounding down would
    // give -5 and end it at 9, which the check of column 10 would catch.
    state.ball_x = -4.5f;
    state.ball_y = 200;
    draw_table_frame(dest, state);
    EXPECT_EQ(pixel(0, 210), ball_colour);
    EXPECT_EQ(pixel(10, 210), ball_colour);
    EXPECT_EQ(pixel(11, 210), table_colour);
}

struct PaddleCase {
    float top;
    int first_row, last_row;
};

class PaddleRows : public TableFrame, public testing::WithParamInterface<PaddleCase> {};

TEST_P(PaddleRows, CoverEightyRowsFromTheirTopInTheirColumns)
{
    PaddleCase c = GetParam();
    state.left_paddle_y = c.top;
    state.right_paddle_y = c.top;
    draw_table_frame(dest, state);
    // These are the paddles' first columns. A 4 by 8 picture drawn 20 by 80 ends at x + 19 and at
    // first_row + 79, so a top of 36 gives row 115. The rows next to the limits, 35 and 445, are
    // still on the table, which spans rows 33 to 446.
    for (int x : {20, 600}) {
        EXPECT_EQ(pixel(x, c.first_row), paddle_colour) << x;
        EXPECT_EQ(pixel(x, c.last_row), paddle_colour) << x;
        EXPECT_EQ(pixel(x, c.first_row - 1), table_colour) << x;
        EXPECT_EQ(pixel(x, c.last_row + 1), table_colour) << x;
        EXPECT_EQ(pixel(x - 1, c.first_row), table_colour) << x;
        EXPECT_EQ(pixel(x + 19, c.first_row), paddle_colour) << x;
        EXPECT_EQ(pixel(x + 20, c.first_row), table_colour) << x;
        // The masked bottom-right corner shows the table.
        EXPECT_EQ(pixel(x + 19, c.last_row), table_colour) << x;
    }
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Limits, PaddleRows,
                         testing::Values(PaddleCase{36.0f, 36, 115}, PaddleCase{365.0f, 365, 444},
                                         PaddleCase{100.7f, 100, 179}));
// clang-format on

TEST_F(TableFrame, PaddleCoversTheBallWhereTheyOverlap)
{
    state.ball_x = 30;
    state.ball_y = 50;
    draw_table_frame(dest, state);
    // Ball and left paddle share columns 30 to 39 here, so column 35 shows which is drawn last;
    // column 40 is the first one past the paddle.
    EXPECT_EQ(pixel(35, 55), paddle_colour);
    EXPECT_EQ(pixel(40, 55), ball_colour);
}

TEST_F(TableFrame, WritesBothLivesLinesInBrightGreenAboveTheTable)
{
    const int green = makecol(0, 255, 0);
    // Counts green pixels in the eight rows from top, the height of one line in Allegro's built-in
    // font.
    auto line_pixels = [&](int top) {
        int count = 0;
        for (int y = top; y < top + 8; y++)
            for (int x = 0; x < 640; x++)
                count += pixel(x, y) == green;
        return count;
    };
    draw_table_frame(dest, state);
    EXPECT_GT(line_pixels(10), 0);
    EXPECT_GT(line_pixels(20), 0);
    EXPECT_EQ(line_pixels(0), 0);
    EXPECT_EQ(pixel(1, 14), 0);  // text starts at x = 2

    // The count is what the line shows: a different count, different letters.
    BITMAP *first = create_bitmap(640, 30);
    // Copied because dest is cleared and drawn again for the comparison.
    blit(dest, first, 0, 0, 0, 0, 640, 30);
    state.right_lives = 1;
    clear_bitmap(dest);
    draw_table_frame(dest, state);
    int changed_left = 0, changed_right = 0;
    // Rows 10 to 19 count for the left side's line and 20 to 27 for the right's; only right_lives
    // changed, so the upper line must stay the same.
    for (int y = 10; y < 28; y++)
        for (int x = 0; x < 640; x++)
            if (getpixel(first, x, y) != pixel(x, y))
                (y < 20 ? changed_left : changed_right)++;
    destroy_bitmap(first);
    EXPECT_EQ(changed_left, 0);
    EXPECT_GT(changed_right, 0);
}

TEST_F(TableFrame, LeavesOutAMissingPictureAndShowsItAgainWhenRestored)
{
    assets.remove(ball_picture);
    draw_table_frame(dest, state);
    EXPECT_EQ(pixel(310, 210), table_colour);
    EXPECT_EQ(pixel(25, 60), paddle_colour);

    // The size differs on purpose: enlarged three times like the 5 by 5 picture, this one would
    // end at column 305 and miss (310, 210), so it has to be stretched to the ball's fixed size.
    BITMAP *ball = create_bitmap(2, 2);
    clear_to_color(ball, makecol(255, 255, 255));
    assets.save_picture(ball_picture, ball);
    destroy_bitmap(ball);
    draw_table_frame(dest, state);
    EXPECT_EQ(pixel(310, 210), makecol(255, 255, 255));
}

TEST_F(TableFrame, DrawsAPictureReplacedOnDiskFromTheNextFrameOn)
{
    // The first frame uses the old picture, so the second would expose one kept from before the
    // file changed.
    draw_table_frame(dest, state);
    EXPECT_EQ(pixel(100, 300), table_colour);
    save_table(makecol(0, 128, 0));
    draw_table_frame(dest, state);
    EXPECT_EQ(pixel(100, 300), makecol(0, 128, 0));
}

TEST_F(TableFrame, DrawsAPalettedTableThroughItsOwnPalette)
{
    // The table is copied as an 8-bit picture, so its colours come from the
    // file's palette, index 0 included, and not from any other palette.
    BITMAP *table = create_bitmap_ex(8, 624, 414);
    // Index 0 is the mask colour of 8-bit bitmaps, so a masked copy would leave this background
    // out.
    clear_to_color(table, 0);
    rectfill(table, 100, 100, 109, 109, 5);
    PALETTE palette;
    for (RGB &entry : palette)
        entry = RGB{0, 0, 0, 0};
    palette[0] = RGB{6, 19, 32, 0};  // Allegro's 6-bit palette scale
    palette[5] = RGB{63, 63, 0, 0};
    ASSERT_EQ(save_bitmap(table_picture, table, palette), 0);
    destroy_bitmap(table);
    draw_table_frame(dest, state);
    // The file's 6-bit components are widened to 8 bits by Allegro's scale table, which takes 63
    // to 255.
    EXPECT_EQ(pixel(8 + 300, 33 + 300),
              makecol(_rgb_scale_6[6], _rgb_scale_6[19], _rgb_scale_6[32]));
    EXPECT_EQ(pixel(8 + 105, 33 + 105), makecol(255, 255, 0));
    EXPECT_EQ(pixel(7, 100), 0);
}

TEST_F(TableFrame, DrawsNothingButTextWhenEveryPictureIsMissingOrBroken)
{
    assets.remove(table_picture);
    assets.remove(paddle_picture);
    FILE *broken = std::fopen(ball_picture, "wb");
    // The text begins with the two signature bytes of a BMP file, but no valid header follows
    // them.
    std::fputs("BM not really a picture", broken);
    std::fclose(broken);
    draw_table_frame(dest, state);
    EXPECT_EQ(pixel(310, 210), 0);
    EXPECT_EQ(pixel(25, 60), 0);
}

}  // namespace
