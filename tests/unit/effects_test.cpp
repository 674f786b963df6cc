/*
 * Checks the table behind play_effect: the path each entry holds, when its sample is loaded, and
 * what a bad file leaves there. The table is global and outlives a single test, so the fixture
 * empties it before each one. Tests write or remove sound files, play effects and then look at the
 * entries directly.
 */
#include "picture_fixture.h"
#include "present/asset_files.h"
#include "present/effects.h"

#include <iterator>
#include <allegro.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class Effects : public testing::Test {
  protected:
    // Installed once for the suite with no digital or MIDI driver, so playing needs no sound
    // hardware.
    static void SetUpTestSuite() { install_sound(DIGI_NONE, MIDI_NONE, nullptr); }
    void SetUp() override
    {
        // The game keeps its samples until it ends; each test starts afresh.
        for (LoadedEffect &effect : loaded_effects) {
            if (effect.sample)
                destroy_sample(effect.sample);
            // Cleared so that the entry does not keep pointing at a destroyed sample.
            effect.sample = nullptr;
            effect.tried = false;
        }
    }

    static LoadedEffect &entry(Effect effect) { return loaded_effects[static_cast<int>(effect)]; }

    AssetFolder assets;
};

TEST_F(Effects, EachEffectPlaysItsOwnFile)
{
    const std::pair<Effect, std::string> files[] = {
        {Effect::LaunchBall, launch_ball_sound}, {Effect::MissBall, miss_ball_sound},
        {Effect::HitWall, hit_wall_sound},       {Effect::HitPaddle, hit_paddle_sound},
        {Effect::MenuKey, menu_sound},
    };
    // Fails when the table gains an entry that has no row here.
    EXPECT_EQ(std::size(files), std::size(loaded_effects));
    for (const auto &[effect, file] : files)
        EXPECT_EQ(entry(effect).path, file);
}

TEST_F(Effects, LoadsEachFileAtItsFirstPlayAndKeepsIt)
{
    assets.save_sound(hit_wall_sound, 400);
    assets.save_sound(hit_paddle_sound, 800);
    play_effect(Effect::HitWall);
    SAMPLE *first = entry(Effect::HitWall).sample;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->len, 400u);
    EXPECT_EQ(entry(Effect::HitPaddle).sample, nullptr) << "only the effect played is loaded";

    // A file changed or removed on disk after the first play is not read again.
    assets.save_sound(hit_wall_sound, 1200);
    play_effect(Effect::HitWall);
    EXPECT_EQ(entry(Effect::HitWall).sample, first);
    // The same address alone could be a new sample in reused memory; a length still at 400, not
    // 1200, rules that out.
    EXPECT_EQ(first->len, 400u);
    assets.remove(hit_wall_sound);
    play_effect(Effect::HitWall);
    EXPECT_EQ(entry(Effect::HitWall).sample, first);

    play_effect(Effect::HitPaddle);
    EXPECT_EQ(entry(Effect::HitPaddle).sample->len, 800u);
}

TEST_F(Effects, AMissingOrBrokenFileIsSilenceAndNeverACrash)
{
    FILE *broken = std::fopen(miss_ball_sound, "wb");
    std::fputs("RIFF....WAVEfmt garbage", broken);
    std::fclose(broken);
    // Repeated so that plays after a failed load are covered too.
    for (int i = 0; i < 3; i++) {
        play_effect(Effect::LaunchBall);  // missing
        play_effect(Effect::MissBall);    // broken
    }
    EXPECT_EQ(entry(Effect::LaunchBall).sample, nullptr);
    EXPECT_EQ(entry(Effect::MissBall).sample, nullptr);
}

}  // namespace
