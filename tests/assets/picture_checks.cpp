#include "check_paths.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Table geometry, in picture coordinates (the game draws it at screen 8,33).
const int table_w = 624, table_h = 414;
const int wall_rows[] = {0, 1, 412, 413};
const int play_top = 2, play_bottom = 411;
const int paddle_columns[][2] = {{12, 31}, {592, 611}};
const int miss_columns[] = {2, 622};
const int net_columns[] = {311, 312};

struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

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
    BITMAP *bmp;
    explicit Picture(const std::string &name)
        : bmp(load_bitmap((paths.run_dir + "/img/" + name).c_str(), nullptr))
    {
    }
    ~Picture() { destroy_bitmap(bmp); }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
};

struct PictureCase {
    const char *file;
    int w, h;
    bool any_multiple;  // the game stretches it, so an integer multiple also fits
};

const PictureCase picture_cases[] = {
    {"welcome.bmp", 640, 480, false},
    {"table.bmp", table_w, table_h, false},
    {"ball.bmp", 15, 15, true},
    {"paddle.bmp", 20, 80, true},
};

TEST(Pictures, LoadInSixteenBitsAtTheirSizes)
{
    for (const PictureCase &c : picture_cases) {
        Picture p(c.file);
        ASSERT_NE(p.bmp, nullptr) << c.file << " does not load";
        EXPECT_EQ(bitmap_color_depth(p.bmp), 16) << c.file;
        if (c.any_multiple) {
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
    for (const char *file : {"ball.bmp", "paddle.bmp"}) {
        Picture p(file);
        ASSERT_NE(p.bmp, nullptr) << file;
        const int mask = bitmap_mask_color(p.bmp), w = p.bmp->w, h = p.bmp->h;
        const int corners[][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
        for (const auto &xy : corners)
            EXPECT_EQ(getpixel(p.bmp, xy[0], xy[1]), mask)
                << file << " corner " << xy[0] << "," << xy[1] << " should be transparent";
        for (int y = h / 4; y < h - h / 4; ++y)
            EXPECT_NE(getpixel(p.bmp, w / 2, y), mask)
                << file << " has a hole at " << w / 2 << "," << y;
    }
}

TEST(Pictures, BallIsLightAndPaddleWarm)
{
    Picture ball("ball.bmp"), paddle("paddle.bmp");
    ASSERT_TRUE(ball.bmp && paddle.bmp);
    Rgb b = rgb_at(ball.bmp, ball.bmp->w / 2, ball.bmp->h / 2);
    EXPECT_TRUE(b.r > 150 && b.g > 150 && b.b > 130) << "ball centre " << describe(b);
    Rgb p = rgb_at(paddle.bmp, paddle.bmp->w / 2, paddle.bmp->h / 2);
    EXPECT_TRUE(p.r > p.g + 60 && p.r > p.b + 60) << "paddle centre " << describe(p);
}

TEST(Pictures, FilesReloadedEveryFrameAreSmall)
{
    for (const char *file : {"table.bmp", "ball.bmp", "paddle.bmp"}) {
        auto size = read_bytes(paths.run_dir + "/img/" + file).size();
        EXPECT_GT(size, 0u) << file;
        EXPECT_LT(size, 32u * 1024) << file << " is decoded 60 times a second";
    }
}

class Table : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_NE(table.bmp, nullptr) << "table.bmp does not load";
        ASSERT_EQ(table.bmp->w, table_w);
        ASSERT_EQ(table.bmp->h, table_h);
        surface = rgb_at(table.bmp, 160, 100);
    }
    Picture table{"table.bmp"};
    Rgb surface{};
};

TEST_F(Table, HasNoMaskPixel)
{
    const int mask = bitmap_mask_color(table.bmp);
    int count = 0;
    for (int y = 0; y < table_h; ++y)
        for (int x = 0; x < table_w; ++x)
            count += getpixel(table.bmp, x, y) == mask;
    EXPECT_EQ(count, 0) << "pixels of the mask colour would show the screen through the table";
}

TEST_F(Table, SurfaceIsACalmDarkTableColour)
{
    EXPECT_GE(std::max({surface.r, surface.g, surface.b}), 40)
        << "too close to black " << describe(surface);
    EXPECT_LT(std::max({surface.r, surface.g, surface.b}), 170)
        << "too bright " << describe(surface);
    EXPECT_GT(std::max(surface.g, surface.b), surface.r + 30)
        << "not green or blue " << describe(surface);
}

TEST_F(Table, WallsAreLightRowsAtTopAndBottom)
{
    for (int y : wall_rows)
        for (int x = 0; x < table_w; ++x) {
            Rgb c = rgb_at(table.bmp, x, y);
            ASSERT_TRUE(std::min({c.r, c.g, c.b}) >= 150)
                << "wall pixel " << x << "," << y << " " << describe(c);
        }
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

TEST_F(Table, MissLinesAreFaintAndTheNetIsDashed)
{
    const Rgb wall = rgb_at(table.bmp, 160, 0);
    for (int x : miss_columns) {
        Rgb c = rgb_at(table.bmp, x, 200);
        EXPECT_TRUE(c.sum() > surface.sum() && c.sum() < (surface.sum() + wall.sum()) / 2)
            << "miss line at x " << x << " " << describe(c)
            << " should be a little lighter than the surface";
    }
    for (int x : net_columns) {
        int light = 0, plain = 0;
        for (int y = play_top; y <= play_bottom; ++y) {
            Rgb c = rgb_at(table.bmp, x, y);
            light += c.sum() >= wall.sum() - 90;
            plain += c == surface;
        }
        const int rows = play_bottom - play_top + 1;
        EXPECT_GT(light, rows / 3) << "net column " << x << " needs light dashes";
        EXPECT_GT(plain, rows / 5) << "net column " << x << " needs gaps";
    }
}

}  // namespace
