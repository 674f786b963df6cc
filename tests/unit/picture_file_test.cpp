#include "picture_fixture.h"
#include "present/picture_file.h"

#include <allegro.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes &b, unsigned v)
{
    b.push_back(v & 255);
    b.push_back(v >> 8 & 255);
}

void put32(Bytes &b, unsigned v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// An 8-bit run-length BMP: palette entry i is (i, 255 - i, 0); the codes
// are given as they stand in the file.
Bytes rle8_bmp(int width, int height, const Bytes &codes, unsigned palette_size = 256)
{
    Bytes b = {'B', 'M'};
    unsigned pixels_at = 14 + 40 + palette_size * 4;
    put32(b, pixels_at + codes.size());
    put32(b, 0);
    put32(b, pixels_at);
    put32(b, 40);
    put32(b, width);
    put32(b, height);
    put16(b, 1);
    put16(b, 8);
    put32(b, 1);  // run-length, 8 bits
    put32(b, codes.size());
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    for (unsigned i = 0; i < palette_size; i++) {
        b.push_back(0);
        b.push_back(255 - (i & 255));
        b.push_back(i & 255);
        b.push_back(0);
    }
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

// A 4x2 picture: bottom row 4 x colour 1; top row the literal colours 2, 3,
// 5 (padded to an even length), then 1 x colour 4.
const Bytes good_codes = {4, 1, 0, 0, 0, 3, 2, 3, 5, 0, 1, 4, 0, 0, 0, 1};

void write_file(const char *path, const Bytes &b)
{
    FILE *f = std::fopen(path, "wb");
    if (!b.empty())  // an empty vector's data() may be null
        std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

class PictureFile : public testing::Test {
  protected:
    BITMAP *load(const Bytes &b)
    {
        write_file("img/test.bmp", b);
        return load_picture("img/test.bmp");
    }
    AssetFolder assets;
};

TEST_F(PictureFile, DecodesAGoodRunLengthPictureInTheCurrentDepth)
{
    BITMAP *picture = load(rle8_bmp(4, 2, good_codes));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(bitmap_color_depth(picture), 16);
    EXPECT_EQ(getpixel(picture, 0, 1), makecol(1, 254, 0));
    EXPECT_EQ(getpixel(picture, 3, 1), makecol(1, 254, 0));
    EXPECT_EQ(getpixel(picture, 0, 0), makecol(2, 253, 0));
    EXPECT_EQ(getpixel(picture, 1, 0), makecol(3, 252, 0));
    EXPECT_EQ(getpixel(picture, 2, 0), makecol(5, 250, 0));
    EXPECT_EQ(getpixel(picture, 3, 0), makecol(4, 251, 0));
    destroy_bitmap(picture);
}

struct DamagedCase {
    const char *name;
    Bytes file;
};

void PrintTo(const DamagedCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedPicture : public PictureFile, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPicture, IsRefusedBeforeItReachesTheDecoder)
{
    EXPECT_FALSE(bmp_is_safe_to_decode(GetParam().file));
    EXPECT_EQ(load(GetParam().file), nullptr);
}

Bytes cut(Bytes b, size_t keep)
{
    b.resize(keep);
    return b;
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPicture,
    testing::Values(
        DamagedCase{"empty", {}},
        DamagedCase{"not_a_bmp", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        DamagedCase{"cut_in_the_header", cut(rle8_bmp(4, 2, good_codes), 30)},
        DamagedCase{"cut_in_the_codes", cut(rle8_bmp(4, 2, good_codes), 14 + 40 + 1024 + 5)},
        DamagedCase{"run_past_the_line", rle8_bmp(4, 2, {5, 1, 0, 0, 4, 1, 0, 1})},
        DamagedCase{"runs_add_up_past_the_line", rle8_bmp(4, 2, {3, 1, 3, 1, 0, 0, 0, 1})},
        DamagedCase{"literal_past_the_line", rle8_bmp(4, 2, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1})},
        DamagedCase{"move_above_the_top", rle8_bmp(4, 2, {0, 2, 0, 3, 1, 1, 0, 1})},
        DamagedCase{"move_past_the_line", rle8_bmp(4, 2, {0, 2, 9, 0, 0, 1})},
        DamagedCase{"codes_run_out_before_the_picture_ends", rle8_bmp(4, 2, {4, 1, 0, 0})},
        DamagedCase{"palette_larger_than_256", rle8_bmp(4, 2, good_codes, 300)},
        DamagedCase{"absurd_size", rle8_bmp(100000, 2, good_codes)}),
    [](const testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });
// clang-format on

// Allegro's decoder unchecked writes past the picture's lines for many of
// these. Such a write lands outside our own code, so besides what is asserted
// here, ./check runs these tests under valgrind, which reports it as an
// invalid write, and built with AddressSanitizer.
TEST_F(PictureFile, NoTruncationOrRandomCodeEverBreaksTheDecoder)
{
    // The whole file loads; every shorter cut of it lacks codes the picture
    // needs and is refused.
    // Bottom line colour 7, a move up to the top line, top line colour 9.
    Bytes good = rle8_bmp(15, 15, {15, 7, 0, 0, 0, 2, 0, 13, 15, 9, 0, 1});
    BITMAP *whole = load(good);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(getpixel(whole, 14, 14), makecol(7, 248, 0));
    EXPECT_EQ(getpixel(whole, 14, 0), makecol(9, 246, 0));
    destroy_bitmap(whole);
    for (size_t keep = 0; keep < good.size(); keep++) {
        BITMAP *picture = load(cut(good, keep));
        EXPECT_EQ(picture, nullptr) << "cut to " << keep << " of " << good.size() << " bytes";
        if (picture)
            destroy_bitmap(picture);
    }
    std::mt19937 random(2024);
    int loaded = 0;
    for (int round = 0; round < 3000; round++) {
        Bytes codes(2 + random() % 40);
        for (unsigned char &c : codes)
            c = random() % 3 == 0 ? random() % 3 : random() % 20;
        BITMAP *picture = load(rle8_bmp(15, 15, codes));
        if (picture) {
            loaded++;
            EXPECT_EQ(picture->w, 15);
            destroy_bitmap(picture);
        }
    }
    EXPECT_GT(loaded, 0) << "some random codes are well formed and must still load";
}

TEST_F(PictureFile, UncompressedPicturesFromAllegroItselfLoadAsBefore)
{
    BITMAP *saved = create_bitmap(7, 3);
    clear_to_color(saved, makecol(10, 200, 30));
    putpixel(saved, 6, 2, makecol(255, 0, 255));
    assets.save_picture("img/plain.bmp", saved);
    destroy_bitmap(saved);
    BITMAP *picture = load_picture("img/plain.bmp");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(getpixel(picture, 0, 0), makecol(10, 200, 30));
    EXPECT_EQ(getpixel(picture, 6, 2), bitmap_mask_color(picture));
    destroy_bitmap(picture);
    EXPECT_EQ(load_picture("img/missing.bmp"), nullptr);
}

}  // namespace
