#include "effect_recorder.h"
#include "key_feeder.h"
#include "app/match_loop.h"
#include "app/match_input.h"
#include "screen_check.h"
#include "scripted_random.h"
#include "core/program_state.h"

#include <algorithm>
#include <allegro.h>
#include <gtest/gtest.h>

namespace {

class MatchLoop : public testing::Test {
  protected:
    void SetUp() override
    {
        reset_keyboard();
        played_effects.clear();
        on_effect = nullptr;
        tick_count = 0;
    }
    void TearDown() override
    {
        remove_int(tick_handler);
        on_effect = nullptr;
        stop_scripting();
        reset_keyboard();
    }

    static int count(Effect sound)
    {
        return static_cast<int>(std::count(played_effects.begin(), played_effects.end(), sound));
    }
};

TEST_F(MatchLoop, EscHeldAtTheStartEndsTheMatchBeforeAnyStepOrFrame)
{
    key[KEY_ESC] = 1;
    clear_to_color(back_buffer, makecol(10, 20, 30));
    script_draws({0, 0});  // the serve's two draws, and nothing more
    tick_count = 100;      // the match clears what gathered before it
    run_match(TwoPlayers);
    EXPECT_EQ(played_effects, std::vector<Effect>{Effect::LaunchBall});
    EXPECT_EQ(getpixel(back_buffer, 320, 240), makecol(10, 20, 30)) << "no frame drawn";
    EXPECT_EQ(tick_count.load(), 0);
    EXPECT_EQ(draws_left(), 0);
}

TEST_F(MatchLoop, TheComputerModesAskForTheDifficultyFirst)
{
    for (MatchMode mode : {OnePlayer, NoPlayers}) {
        played_effects.clear();
        key[KEY_ESC] = 1;
        feed_keys({KEY_DOWN, KEY_ENTER});
        run_match(mode);
        EXPECT_EQ(played_effects,
                  (std::vector<Effect>{Effect::MenuKey, Effect::MenuKey, Effect::LaunchBall}));
    }
}

TEST_F(MatchLoop, EachStepSamplesTheArrowsAndWAndSFromTheKeyboard)
{
    // Mid-table, far from walls and paddles: only the keys move anything.
    struct Case {
        int keys[2];
        float left_after, right_after;
    };
    for (const Case &c : {Case{{KEY_UP, KEY_S}, 187.5f, 212.5f},
                          Case{{KEY_DOWN, KEY_W}, 212.5f, 187.5f}}) {
        MatchRecord match;
        start_offline_match(match, TwoPlayers, Easy, MatchState{});
        MatchState &state = match.state;
        state.left_lives = state.right_lives = 3;
        state.ball_x = 300;
        state.ball_y = 200;
        state.ball_dx = 3;
        state.ball_dy = 2;
        state.left_paddle_y = state.right_paddle_y = 200;
        reset_keyboard();
        key[c.keys[0]] = key[c.keys[1]] = 1;
        const StepInputs inputs = sample_match_inputs(TwoPlayers);
        StepSounds sounds = {};
        EXPECT_EQ(step_match(match, inputs.left, inputs.right, sounds), NoMiss);
        EXPECT_EQ(state.left_paddle_y, c.left_after);
        EXPECT_EQ(state.right_paddle_y, c.right_after);
    }
}

struct MissCase {
    const char *name;
    int sign_draw;  // even serves to the right, odd to the left
    int keys_left;  // of one press waiting in the buffer
};

void PrintTo(const MissCase &c, std::ostream *os)
{
    *os << c.name;
}

class MissInAMatch : public MatchLoop, public testing::WithParamInterface<MissCase> {};

TEST_P(MissInAMatch, DropsPendingTicksAndTakesAKeyOnlyAfterARightMiss)
{
    // Paddles stand still in a two-player match with no keys held, so a slow
    // serve passes the paddle it goes to. Plenty of ticks are pending when it
    // does: none of them may be caught up after the re-serve.
    const MissCase &c = GetParam();
    script_draws({c.sign_draw, 0}, false);
    int ticks_at_miss = 0;
    on_effect = [&](Effect sound) {
        if (sound == Effect::LaunchBall)
            tick_count = 100000;
        if (sound == Effect::MissBall) {
            ticks_at_miss = tick_count.load();
            key[KEY_ENTER] = 1;  // answer the lives message at once
            key[KEY_ESC] = 1;    // and leave after the next frame
        }
    };
    type_ahead({KEY_A});
    run_match(TwoPlayers);

    EXPECT_EQ(count(Effect::MissBall), 1);
    EXPECT_GT(ticks_at_miss, 90000);
    // Reset to 0 at the re-serve, then lowered once for the step that missed.
    EXPECT_EQ(tick_count.load(), -1);
    EXPECT_EQ(keys_waiting(), c.keys_left);
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sides, MissInAMatch,
    testing::Values(MissCase{"left_miss_leaves_the_buffer", 1, 1},
                    MissCase{"right_miss_takes_one_key", 0, 0}),
    [](const testing::TestParamInfo<MissCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(MatchLoop, AMatchStartsFromItsModesSnapshotAndLeavesItsOwnForTheNext)
{
    MatchState marker = {};
    marker.ball_dx = 77;
    for (MatchState &snapshot : previous_state)
        snapshot = marker;
    script_draws({1, 0}, false);  // a slow serve to the left, then spinless bounces
    on_effect = [&](Effect sound) {
        if (sound == Effect::LaunchBall)
            tick_count = 100000;
        if (sound == Effect::MissBall) {
            key[KEY_ENTER] = 1;
            key[KEY_ESC] = 1;
        }
    };
    run_match(TwoPlayers);
    ASSERT_EQ(count(Effect::MissBall), 1);
    // The latest step before the left side's miss: the ball just short of its line.
    EXPECT_EQ(previous_state[TwoPlayers].ball_dx, -1.5f);
    EXPECT_LT(previous_state[TwoPlayers].ball_x, 10.0f);
    EXPECT_EQ(previous_state[OnePlayer].ball_dx, 77.0f);
    EXPECT_EQ(previous_state[NoPlayers].ball_dx, 77.0f);
}

BITMAP *shown_during_wait = nullptr;

// Runs while the lives message waits for ENTER: keeps what the display shows,
// then answers and leaves the match.
void capture_then_answer()
{
    blit(screen, shown_during_wait, 0, 0, 0, 0, 640, 480);
    key[KEY_ENTER] = 1;
    key[KEY_ESC] = 1;
}

// How many of the pixels that the lines would colour are missing from shown.
int missing_text_pixels(BITMAP *shown, const std::vector<ExpectedLine> &lines, int colour)
{
    BITMAP *expected = render_lines(lines);
    int missing = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            missing += getpixel(expected, x, y) == colour && getpixel(shown, x, y) != colour;
    destroy_bitmap(expected);
    return missing;
}

TEST_F(MatchLoop, ALivesMessageShowsTheNewCountsInBlueOverTheLastFrame)
{
    script_draws({1, 0}, false);  // a slow serve to the left: the left side misses
    shown_during_wait = create_bitmap(640, 480);
    clear_bitmap(shown_during_wait);
    on_effect = [&](Effect sound) {
        if (sound == Effect::MissBall)
            install_int(capture_then_answer, 200);
    };
    install_int_ex(tick_handler, BPS_TO_TIMER(2000));
    run_match(TwoPlayers);
    remove_int(tick_handler);
    remove_int(capture_then_answer);

    const int blue = makecol(0, 0, 200);
    EXPECT_EQ(missing_text_pixels(shown_during_wait,
                                  {{180, "Player 1 Lives Left: 2", 0, 0, 200},
                                   {195, "Player 2 Lives Left: 3", 0, 0, 200},
                                   {210, "Press enter to continue.", 0, 0, 200}},
                                  blue),
              0);
    EXPECT_GT(pixels_in_band(shown_during_wait, 180, 8, blue), 0);
    // Written over the last frame, whose lives line still shows the count
    // from before the miss.
    BITMAP *old_line = create_bitmap(640, 480);
    clear_bitmap(old_line);
    const int green = makecol(0, 255, 0);
    textprintf(old_line, font, 2, 10, green, "Left Paddle Lives Left: %d", 3);
    int missing = 0;
    for (int y = 10; y < 18; y++)
        for (int x = 0; x < 640; x++)
            missing +=
                getpixel(old_line, x, y) == green && getpixel(shown_during_wait, x, y) != green;
    EXPECT_EQ(missing, 0);
    destroy_bitmap(old_line);
    destroy_bitmap(shown_during_wait);
}

TEST_F(MatchLoop, AWholeTwoPlayerMatchEndsOnItsResultScreen)
{
    // Nobody touches the paddles; ENTER stays held, so every lives message and
    // the result screen pass at once. Ticks come fast to keep the test short.
    stop_scripting();
    key[KEY_ENTER] = 1;
    const int typed = 10;
    for (int i = 0; i < typed; i++)
        type_ahead({KEY_B});
    install_int_ex(tick_handler, BPS_TO_TIMER(3000));
    run_match(TwoPlayers);
    remove_int(tick_handler);

    int misses = count(Effect::MissBall);
    ASSERT_GE(misses, 3);
    ASSERT_LE(misses, 5);
    EXPECT_EQ(count(Effect::LaunchBall), 1);
    const ExpectedLine press_enter = {195, "Press enter to continue.", 0, 200, 0};
    bool right_lost =
        pixels_unlike_lines(back_buffer, {{180, "Player 1 Wins!", 0, 200, 0}, press_enter}) == 0;
    bool left_lost =
        pixels_unlike_lines(back_buffer, {{180, "Player 2 Wins!", 0, 200, 0}, press_enter}) == 0;
    ASSERT_TRUE(right_lost != left_lost) << "exactly one result screen is showing";
    // Right-side lives messages and the result screen each took one key;
    // left-side ones took none.
    int right_messages = right_lost ? 2 : misses - 3;
    EXPECT_EQ(keys_waiting(), typed - right_messages - 1);
}

}  // namespace
