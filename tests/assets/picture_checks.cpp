/*
 * Loads the game's bitmaps through Allegro and checks their sizes, transparency, colours and the
 * table's layout pixel by pixel. A Picture owns one loaded bitmap, rgb_at unpacks a pixel into 0
 * to 255 channels, and luminance and contrast turn two such colours into a ratio that the tests
 * hold against a minimum. The Table fixture loads the table anew for each of its tests and samples
 * one point as the surface colour that everything else is compared with. A 16-bit colour depth
 * must be set before a Picture is built, since rgb_at unpacks pixels as 16-bit values.
 */
#include "check_paths.h"

#include "engine/geometry.h"
#include "present/asset_files.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Table geometry, in picture coordinates (the game draws it at screen 8,33).
const int table_w = 624, table_h = 414;
// With play_top and play_bottom these cover the picture's height with no gap or overlap: rows 0
// and 1, 2 to 411, then 412 and 413.
const int wall_rows[] = {0, 1, 412, 413};
const int play_top = 2, play_bottom = 411;
// First and last column of each band, both included, so each is 20 wide. They mirror each other:
// 12 + 611 and 31 + 592 both give 623, the last column.
const int paddle_columns[][2] = {{12, 31}, {592, 611}};
const int miss_columns[] = {2, 622};
const int net_columns[] = {311, 312};

// The lives message: three lines of the 8x8 font centred on screen x 320 at
// rows 180, 195 and 210, the longest 29 characters ("The computer has 3
// lives left"). The area checked holds lines of up to 32 characters and the
// rows between them, in picture coordinates.
const int message_left = 320 - 32 * 8 / 2 - 8, message_right = 320 + 32 * 8 / 2 - 1 - 8;
// Rows 147 to 184 and columns 184 to 439, all included; the + 7 takes in the last pixel row of the
// third line.
const int message_top = 180 - 33, message_bottom = 210 + 7 - 33;

// Contrast the usual rules ask for: body text 4.5:1; lines and shapes 3:1.
const double text_contrast = 4.5, shape_contrast = 3.0;

struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// Relative luminance of an sRGB colour.
double luminance(const Rgb &c)
{
    // Undoes the sRGB curve, giving 0 to 1. Dark values lie on its straight part: 10 gives 0.039
    // and is divided, 11 gives 0.043 and takes the power.
    auto linear = [](int v) {
        double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The order of the colours doesn't matter, as the lighter goes on top. Equal colours give 1; white
// on black gives 1.05 / 0.05 = 21, the highest possible.
double contrast(const Rgb &a, const Rgb &b)
{
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The point must lie inside the bitmap: outside it getpixel returns -1, which would unpack into a
// false colour.
Rgb rgb_at(BITMAP *bmp, int x, int y)
{
    int c = getpixel(bmp, x, y);
    return {getr16(c), getg16(c), getb16(c)};
}

std::string describe(const Rgb &c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Loads with Allegro's load_bitmap into the 16-bit colour depth: the pixels a
// frame shows. (The game checks each file before Allegro decodes it, from
// memory, and keeps the table in 8 bits until it is copied.)
struct Picture {
    // Null when the file does not load, so a test asserts on it before it reads a pixel.
    BITMAP *bmp;
    explicit Picture(const std::string &name)
        : bmp(load_bitmap((paths.run_dir + "/" + name).c_str(), nullptr))
    {
    }
    ~Picture() { destroy_bitmap(bmp); }
    // A copy would hold the same pointer, and the bitmap would be destroyed twice.
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
};

struct PictureCase {
    const char *file;
    int w, h;
    bool any_multiple;  // the game stretches it, so an integer multiple also fits
};

const PictureCase picture_cases[] = {
    {welcome_picture, 640, 480, false},
    {table_picture, table_w, table_h, false},
    {ball_picture, ball_size, ball_size, true},
    {paddle_picture, paddle_width, paddle_height, true},
};

TEST(Pictures, LoadInSixteenBitsAtTheirSizes)
{
    for (const PictureCase &c : picture_cases) {
        Picture p(c.file);
        ASSERT_NE(p.bmp, nullptr) << c.file << " does not load";
        EXPECT_EQ(bitmap_color_depth(p.bmp), 16) << c.file;
        if (c.any_multiple) {
            // Division rounds down, so multiplying back shows a remainder: 25 over a base of 10
            // gives k = 2, and 20 is not 25. The height must match the same k, which keeps the
            // proportions.
            int k = p.bmp->w / c.w;
            EXPECT_TRUE(k >= 1 && p.bmp->w == k * c.w && p.bmp->h == k * c.h)
                << c.file << " is " << p.bmp->w << "x" << p.bmp->h << ", not a multiple of " << c.w
                << "x" << c.h;
        } else {
            EXPECT_EQ(p.bmp->w, c.w) << c.file;
            EXPECT_EQ(p.bmp->h, c.h) << c.file;
        }
    }
}

TEST(Pictures, SpritesAreMaskedAroundTheirShape)
{
    for (const char *file : {ball_picture, paddle_picture}) {
        Picture p(file);
        ASSERT_NE(p.bmp, nullptr) << file;
        const int mask = bitmap_mask_color(p.bmp), w = p.bmp->w, h = p.bmp->h;
        const int corners[][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
        for (const auto &xy : corners)
            EXPECT_EQ(getpixel(p.bmp, xy[0], xy[1]), mask)
                << file << " corner " << xy[0] << "," << xy[1] << " should be transparent";
        // Walks the middle column over the central half of the height: for 16 rows, rows 4 to 11.
        // The ends are left out, where a rounded shape may be thin.
        for (int y = h / 4; y < h - h / 4; ++y)
            EXPECT_NE(getpixel(p.bmp, w / 2, y), mask)
                << file << " has a hole at " << w / 2 << "," << y;
    }
}

TEST(Pictures, BallIsOrangeAndPaddleRed)
{
    Picture ball(ball_picture), paddle(paddle_picture);
    ASSERT_TRUE(ball.bmp && paddle.bmp);
    Rgb b = rgb_at(ball.bmp, ball.bmp->w / 2, ball.bmp->h / 2);
    // Orange here means strong red, a middling green and less blue: (240,140,40) passes, while a
    // yellow such as (240,220,40) fails because green is within 50 of red.
    EXPECT_TRUE(b.r > 200 && b.g > 80 && b.g < b.r - 50 && b.b < b.g)
        << "ball centre " << describe(b);
    Rgb p = rgb_at(paddle.bmp, paddle.bmp->w / 2, paddle.bmp->h / 2);
    EXPECT_TRUE(p.r > p.g + 60 && p.r > p.b + 60) << "paddle centre " << describe(p);
}

TEST(Pictures, BallAndPaddleStandOutFromTheTable)
{
    Picture table(table_picture);
    ASSERT_NE(table.bmp, nullptr);
    const Rgb surface = rgb_at(table.bmp, 160, 100);
    for (const char *file : {ball_picture, paddle_picture}) {
        Picture p(file);
        ASSERT_NE(p.bmp, nullptr) << file;
        // Every pixel on the shape's edge, beside a transparent one or the picture's border.
        const int mask = bitmap_mask_color(p.bmp);
        // Counted so that a picture with nothing but mask pixels can't pass by having no edge to
        // compare.
        int edge = 0;
        for (int y = 0; y < p.bmp->h; ++y)
            for (int x = 0; x < p.bmp->w; ++x) {
                if (getpixel(p.bmp, x, y) == mask)
                    continue;
                bool outside = false;
                for (const auto &d : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int nx = x + d.first, ny = y + d.second;
                    // The border tests come first because getpixel gives -1 beyond the bitmap, not
                    // the mask colour; without them a shape touching the border would have no edge
                    // there.
                    outside = outside || nx < 0 || ny < 0 || nx >= p.bmp->w || ny >= p.bmp->h ||
                              getpixel(p.bmp, nx, ny) == mask;
                }
                if (!outside)
                    continue;
                edge++;
                Rgb c = rgb_at(p.bmp, x, y);
                EXPECT_GE(contrast(c, surface), shape_contrast)
                    << file << " edge at " << x << "," << y << " " << describe(c) << " on "
                    << describe(surface);
            }
        EXPECT_GT(edge, p.bmp->w) << file << " has no edge";
    }
}

TEST(Pictures, FilesReloadedEveryFrameAreSmall)
{
    for (const char *file : {table_picture, ball_picture, paddle_picture}) {
        // This is the size on disk, so it depends on how the picture is stored. Even at one bit a
        // pixel the table's rows would take 80 * 414 = 33120 bytes, over the 32768 allowed; it has
        // to be compressed.
        auto size = read_bytes(paths.run_dir + "/" + file).size();
        EXPECT_GT(size, 0u) << file;
        EXPECT_LT(size, 32u * 1024) << file << " is decoded 60 times a second";
    }
}

// The picture is loaded when the fixture object is made, before SetUp runs. A failed ASSERT in
// SetUp skips the test body, so the tests can loop to table_w and table_h without checking the
// bitmap again.
class Table : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_NE(table.bmp, nullptr) << "table.bmp does not load";
        ASSERT_EQ(table.bmp->w, table_w);
        ASSERT_EQ(table.bmp->h, table_h);
        surface = rgb_at(table.bmp, 160, 100);
    }
    Picture table{table_picture};
    Rgb surface{};
};

TEST_F(Table, HasNoMaskPixel)
{
    const int mask = bitmap_mask_color(table.bmp);
    // Counted first and compared once, so a wrong background gives one message and not one for
    // each pixel.
    int count = 0;
    for (int y = 0; y < table_h; ++y)
        for (int x = 0; x < table_w; ++x)
            count += getpixel(table.bmp, x, y) == mask;
    EXPECT_EQ(count, 0) << "pixels of the mask colour would show the screen through the table";
}

TEST_F(Table, LivesMessageIsReadableOverIt)
{
    // The message's blue as the 16-bit screen shows it.
    const int packed = makecol(0, 0, 200);
    // Packing to 16 bits keeps 5 bits of blue: 200 becomes 25 of 31, which unpacks to about 206.
    // The contrast is measured with that value.
    const Rgb blue = {getr(packed), getg(packed), getb(packed)};
    // Starts above 21, the highest ratio there is, so the first pixel replaces it. Keeping the
    // lowest means the message is judged at its worst point.
    double lowest = 100;
    int low_x = 0, low_y = 0;
    for (int y = message_top; y <= message_bottom; ++y)
        for (int x = message_left; x <= message_right; ++x) {
            double ratio = contrast(blue, rgb_at(table.bmp, x, y));
            if (ratio < lowest) {
                lowest = ratio;
                low_x = x;
                low_y = y;
            }
        }
    EXPECT_GE(lowest, text_contrast) << "the message's blue " << describe(blue) << " on "
                                     << describe(rgb_at(table.bmp, low_x, low_y)) << " at " << low_x
                                     << "," << low_y << " stands at " << lowest << ":1";
}

TEST_F(Table, SurfaceIsACalmTableColour)
{
    EXPECT_LT(std::max({surface.r, surface.g, surface.b}), 240)
        << "too close to white " << describe(surface);
    // A grey has equal channels and fails here; (60,140,90) passes, with 140 over 90.
    EXPECT_GT(std::max(surface.g, surface.b), surface.r + 30)
        << "not green or blue " << describe(surface);
}

TEST_F(Table, WallsStandOutAtTopAndBottom)
{
    for (int y : wall_rows)
        for (int x = 0; x < table_w; ++x) {
            Rgb c = rgb_at(table.bmp, x, y);
            // ASSERT stops at the first bad pixel; a missing wall would otherwise report up to 624
            // failures a row.
            ASSERT_GE(contrast(c, surface), shape_contrast)
                << "wall pixel " << x << "," << y << " " << describe(c);
        }
    // The rows next to the walls must already be surface, which shows that the walls are no
    // thicker than two rows at this column.
    for (int y : {play_top, play_bottom})
        EXPECT_EQ(rgb_at(table.bmp, 160, y), surface) << "row " << y << " is inside the play area";
}

TEST_F(Table, PaddleColumnsArePlainSurface)
{
    for (const auto &cols : paddle_columns)
        for (int x = cols[0]; x <= cols[1]; ++x)
            for (int y = play_top; y <= play_bottom; ++y)
                ASSERT_EQ(rgb_at(table.bmp, x, y), surface) << "at " << x << "," << y;
}

TEST_F(Table, MissLinesCentreLineAndNetAreMarked)
{
    // White lines on the light surface stand out less than the dark rails:
    // what counts is that each is a clear step from the surface beside it.
    const double line_contrast = 1.5;
    const int mid = (play_top + play_bottom) / 2;
    for (int y = play_top; y <= play_bottom; ++y) {
        for (int x : miss_columns) {
            Rgb line = rgb_at(table.bmp, x, y);
            // The neighbour away from the middle: column 1 for 2, and 623 for 622, still inside
            // the picture.
            int outside = x < table_w / 2 ? x - 1 : x + 1;
            ASSERT_GE(contrast(line, surface), line_contrast) << "miss line at " << x << "," << y;
            ASSERT_GE(contrast(line, rgb_at(table.bmp, outside, y)), shape_contrast)
                << "miss line and the rim beyond it at " << x << "," << y;
        }
        // Contrast has no direction, so the dark posts at the ends pass here as well as a light
        // net.
        ASSERT_GE(contrast(rgb_at(table.bmp, net_columns[0], y), surface), line_contrast)
            << "net at row " << y;
    }
    for (int x = 40; x < 580; x += 7) {
        // Leaves out columns 309 to 314, where the net crosses; of the sampled columns that is
        // 313.
        if (x < net_columns[0] - 2 || x > net_columns[1] + 2) {
            EXPECT_GE(contrast(rgb_at(table.bmp, x, mid), surface), line_contrast)
                << "centre line at " << x;
        }
    }
    // The net hangs from dark posts at both walls.
    for (int y : {play_top, play_bottom})
        EXPECT_GE(contrast(rgb_at(table.bmp, net_columns[0], y), surface), shape_contrast)
            << "net post at row " << y;
}

}  // namespace
