#include "asset_cases.h"
#include "picture_fixture.h"
#include "present/picture_file.h"

#include <allegro.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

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
    BITMAP *picture = load(rle8_bmp(4, 2, good_rle8_codes));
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

class DamagedPicture : public PictureFile, public testing::WithParamInterface<AssetCase> {};

TEST_P(DamagedPicture, IsRefusedBeforeItReachesTheDecoder)
{
    EXPECT_FALSE(bmp_is_safe_to_decode(GetParam().file));
    EXPECT_EQ(load(GetParam().file), nullptr);
    RGB pal[PAL_SIZE];
    EXPECT_EQ(paletted_picture_from_bytes(GetParam().file, pal), nullptr);
}

std::string case_name(const testing::TestParamInfo<AssetCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedPicture, testing::ValuesIn(damaged_pictures()), case_name);

// The sides as the header gives them, in either form.
void header_sides(const Bytes &b, int &w, int &h)
{
    bool os2 = b[14] == 12;
    w = os2 ? b[18] | b[19] << 8 : b[18] | b[19] << 8 | b[20] << 16;
    h = os2 ? b[20] | b[21] << 8 : b[22] | b[23] << 8 | b[24] << 16;
}

class GoodPicture : public PictureFile, public testing::WithParamInterface<AssetCase> {};

TEST_P(GoodPicture, LoadsAtItsSizeInEveryAcceptedForm)
{
    int w, h;
    header_sides(GetParam().file, w, h);
    EXPECT_TRUE(bmp_is_safe_to_decode(GetParam().file));
    BITMAP *picture = load(GetParam().file);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(bitmap_color_depth(picture), 16);
    EXPECT_EQ(picture->w, w);
    EXPECT_EQ(picture->h, h);
    destroy_bitmap(picture);
    RGB pal[PAL_SIZE];
    picture = paletted_picture_from_bytes(GetParam().file, pal);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, w);
    destroy_bitmap(picture);
}

INSTANTIATE_TEST_SUITE_P(Files, GoodPicture, testing::ValuesIn(good_pictures()), case_name);

Bytes cut(Bytes b, size_t keep)
{
    b.resize(keep);
    return b;
}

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
        // Rows of a few random codes, mostly closed by an end of line.
        Bytes codes;
        for (int row = 0; row < 15; row++) {
            for (int i = random() % 4; i > 0; i--)
                for (int byte = 0; byte < 2; byte++)
                    codes.push_back(random() % 3 == 0 ? random() % 3 : random() % 20);
            if (random() % 8)
                codes.insert(codes.end(), {0, 0});
        }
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
