#include "picture_fixture.h"
#include "present/asset_paths.h"
#include "present/effects.h"

#include <algorithm>
#include <allegro.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Effects : public testing::Test {
  protected:
    static void SetUpTestSuite() { install_sound(DIGI_NONE, MIDI_NONE, nullptr); }
    void SetUp() override
    {
        // The game keeps its samples until it ends; each test starts afresh.
        for (LoadedEffect &effect : loaded_effects) {
            if (effect.sample)
                destroy_sample(effect.sample);
            effect.sample = nullptr;
            effect.tried = false;
        }
    }

    LoadedEffect &entry(const char *path)
    {
        for (LoadedEffect &effect : loaded_effects)
            if (std::string(effect.path) == path)
                return effect;
        throw std::runtime_error(path);
    }

    AssetFolder assets;
};

TEST_F(Effects, TheTableHoldsEachOfTheFiveEffectFilesOnce)
{
    std::vector<std::string> held;
    for (const LoadedEffect &effect : loaded_effects)
        held.push_back(effect.path);
    std::sort(held.begin(), held.end());
    std::vector<std::string> wanted = {launch_ball_sound, miss_ball_sound, hit_wall_sound,
                                       hit_paddle_sound, menu_sound};
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(held, wanted);
}

TEST_F(Effects, LoadsEachFileAtItsFirstPlayAndKeepsIt)
{
    assets.save_sound(hit_wall_sound, 400);
    assets.save_sound(hit_paddle_sound, 800);
    play_effect(hit_wall_sound);
    SAMPLE *first = entry(hit_wall_sound).sample;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->len, 400u);
    EXPECT_EQ(entry(hit_paddle_sound).sample, nullptr) << "only the effect played is loaded";

    // A file changed or removed on disk after the first play is not read again.
    assets.save_sound(hit_wall_sound, 1200);
    play_effect(hit_wall_sound);
    EXPECT_EQ(entry(hit_wall_sound).sample, first);
    EXPECT_EQ(first->len, 400u);
    assets.remove(hit_wall_sound);
    play_effect(hit_wall_sound);
    EXPECT_EQ(entry(hit_wall_sound).sample, first);

    play_effect(hit_paddle_sound);
    EXPECT_EQ(entry(hit_paddle_sound).sample->len, 800u);
}

TEST_F(Effects, AMissingOrBrokenFileIsSilenceAndNeverACrash)
{
    FILE *broken = std::fopen(miss_ball_sound, "wb");
    std::fputs("RIFF....WAVEfmt garbage", broken);
    std::fclose(broken);
    for (int i = 0; i < 3; i++) {
        play_effect(launch_ball_sound);  // missing
        play_effect(miss_ball_sound);    // broken
    }
    EXPECT_EQ(entry(launch_ball_sound).sample, nullptr);
    EXPECT_EQ(entry(miss_ball_sound).sample, nullptr);
    play_effect("snd/not-an-effect.wav");
}

}  // namespace
