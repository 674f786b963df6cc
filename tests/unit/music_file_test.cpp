/*
 * Writes MIDI files into a temporary folder and loads them through load_music. Damaged files must
 * fail unwrapping or the check after it and give a null pointer; good ones must pass both and keep
 * the track count and divisions of their header.
 */
#include "asset_cases.h"
#include "picture_fixture.h"
#include "present/music_file.h"

#include <allegro.h>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

std::string case_name(const testing::TestParamInfo<AssetCase> &info)
{
    return info.param.name;
}

class MusicFile : public testing::TestWithParam<AssetCase> {
  protected:
    MIDI *load(const CaseBytes &b)
    {
        FILE *f = std::fopen("snd/test.mid", "wb");
        if (!b.empty())  // an empty vector's data() may be null
            std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return load_music("snd/test.mid");
    }
    AssetFolder assets;
};

class DamagedMusic : public MusicFile {};

TEST_P(DamagedMusic, IsRefusedBeforeItReachesTheLoader)
{
    CaseBytes midi;
    // The check runs only on bytes that unwrapped; failing at either step is enough.
    EXPECT_FALSE(unwrap_midi(GetParam().file, midi) && midi_is_safe_to_load(midi));
    EXPECT_EQ(load(GetParam().file), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedMusic, testing::ValuesIn(damaged_music()), case_name);

class GoodMusic : public MusicFile {};

TEST_P(GoodMusic, LoadsEveryTrack)
{
    CaseBytes midi;
    ASSERT_TRUE(unwrap_midi(GetParam().file, midi));
    EXPECT_TRUE(midi_is_safe_to_load(midi));
    // The header stores its numbers high byte first, so bytes 0 and 2 mean two tracks, and then
    // only the first two slots may hold data.
    const int tracks = midi[10] << 8 | midi[11];
    MIDI *music = load(GetParam().file);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->divisions, midi[12] << 8 | midi[13]);
    for (int i = 0; i < MIDI_TRACKS; i++)
        EXPECT_EQ(music->track[i].data != nullptr, i < tracks) << "track " << i;
    destroy_midi(music);
}

INSTANTIATE_TEST_SUITE_P(Files, GoodMusic, testing::ValuesIn(good_music()), case_name);

}  // namespace
