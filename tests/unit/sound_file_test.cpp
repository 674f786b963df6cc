/*
 * Checks the WAV loader against tables of damaged and good files. Each case's bytes are written to
 * disk and loaded from there, while the check made before loading gets the same bytes straight
 * from memory. For good files, a small separate chunk reader works out what the loaded sample must
 * report, so the loader is not compared with itself.
 */
#include "asset_cases.h"
#include "picture_fixture.h"
#include "present/sound_file.h"

#include <allegro.h>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

std::string case_name(const testing::TestParamInfo<AssetCase> &info)
{
    return info.param.name;
}

void write_file(const char *path, const CaseBytes &b)
{
    FILE *f = std::fopen(path, "wb");
    if (!b.empty())  // an empty vector's data() may be null
        std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

class SoundFile : public testing::TestWithParam<AssetCase> {
  protected:
    SAMPLE *load(const CaseBytes &b)
    {
        write_file("snd/test.wav", b);
        return load_sound("snd/test.wav");
    }
    AssetFolder assets;
};

class DamagedSound : public SoundFile {};

TEST_P(DamagedSound, IsRefusedBeforeItReachesTheLoader)
{
    EXPECT_FALSE(wav_is_safe_to_load(GetParam().file));
    EXPECT_EQ(load(GetParam().file), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSound, testing::ValuesIn(damaged_sounds()), case_name);

// Where the data chunk is and what the format says, found the plain way.
struct WavFacts {
    unsigned channels = 0, bits = 0, rate = 0, data_bytes = 0;
};

WavFacts facts(const CaseBytes &b)
{
    WavFacts f;
    // Reads n bytes little-endian, highest byte first: 0x22 0x56 gives 0x56, then 0x5622, which is
    // 22050.
    auto le = [&b](size_t at, int n) {
        unsigned v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | b[at + i];
        return v;
    };
    // Chunks start after the 12-byte RIFF header; each has a 4-byte tag and a 4-byte size before
    // its contents, so format fields sit at 8 plus their own offset.
    for (size_t at = 12; at + 8 <= b.size(); at += 8 + le(at + 4, 4)) {
        std::string tag(b.begin() + at, b.begin() + at + 4);
        if (tag == "fmt ") {
            f.channels = le(at + 10, 2);
            f.rate = le(at + 12, 4);
            f.bits = le(at + 22, 2);
        } else if (tag == "data") {
            f.data_bytes = le(at + 4, 4);
        }
    }
    return f;
}

class GoodSound : public SoundFile {};

TEST_P(GoodSound, LoadsWithEveryFrameTheFileHolds)
{
    WavFacts want = facts(GetParam().file);
    EXPECT_TRUE(wav_is_safe_to_load(GetParam().file));
    SAMPLE *sound = load(GetParam().file);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->bits, static_cast<int>(want.bits));
    EXPECT_EQ(sound->stereo != 0, want.channels == 2);
    EXPECT_EQ(sound->freq, static_cast<int>(want.rate));
    // Length counts frames, not bytes: 400 bytes of 16-bit stereo are 400 / (2 * 16 / 8) = 100.
    // The file must have a format chunk, or the divisor is zero.
    EXPECT_EQ(sound->len, want.data_bytes / (want.channels * want.bits / 8));
    destroy_sample(sound);
}

INSTANTIATE_TEST_SUITE_P(Files, GoodSound, testing::ValuesIn(good_sounds()), case_name);

}  // namespace
