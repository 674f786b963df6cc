#include "engine/match_state.h"
#include "engine/random.h"
#include "scripted_random.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

struct RangeCase {
    int a, b;
};

class RandomRange : public testing::TestWithParam<RangeCase> {};

TEST_P(RandomRange, YieldsEveryValueOfTheClosedRangeAndNothingElse)
{
    stop_scripting();
    RangeCase c = GetParam();
    std::set<int> seen;
    for (int i = 0; i < 5000; i++) {
        int v = random_between(c.a, c.b);
        ASSERT_GE(v, c.a);
        ASSERT_LE(v, c.b);
        seen.insert(v);
    }
    // The asserts above keep out values outside the range, so the number of different ones proves
    // that all came up: -4 to 4 must give 9. With 256 values, 5000 draws leave about one chance in
    // a million of missing any.
    EXPECT_EQ(static_cast<int>(seen.size()), c.b - c.a + 1);
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Ranges, RandomRange,
                         testing::Values(RangeCase{-4, 4}, RangeCase{1, 3}, RangeCase{0, 255},
                                         RangeCase{7, 7}));
// clang-format on

TEST(RandomSeeding, TheFirstDrawSeedsOnceAndLaterDrawsDoNotReseed)
{
    stop_scripting();
    rng_seeded = 0;
    random_between(0, 10);
    EXPECT_EQ(rng_seeded, 1);

    // Were the generator seeded again, this would no longer follow srand(7).
    std::srand(7);
    // The range 0 to 999 has 1000 values, so random_between must give the raw draw modulo 1000.
    // The second srand rewinds the generator to that same draw.
    int expected = std::rand() % 1000;
    std::srand(7);
    EXPECT_EQ(random_between(0, 999), expected);
}

TEST(RandomSeeding, TheServeSeedsTheGeneratorWhenItDrawsFirst)
{
    stop_scripting();
    rng_seeded = 0;
    MatchState state = {};
    MatchRandom random;
    draw_from_library(random);
    serve_ball(state, random);
    EXPECT_EQ(rng_seeded, 1);
}

struct ServeCase {
    // Raw draws. The vertical speed is 1.5 times 1 plus the second draw modulo 3: 5 leaves 2, so
    // 4.5, and 1000000 leaves 1, so 3.0.
    int sign_draw, speed_draw;
    float dx, dy;
};

class Serve : public testing::TestWithParam<ServeCase> {};

TEST_P(Serve, PutsTheBallInTheCentreWithTheDrawnDirection)
{
    ServeCase c = GetParam();
    MatchState state = {2, 1.5f, 1, 2, 12, 400, 9, -9, 100, 200};
    script_draws({c.sign_draw, c.speed_draw});
    MatchRandom random;
    draw_from_library(random);
    serve_ball(state, random);
    EXPECT_EQ(state.ball_x, 320.0f);
    EXPECT_EQ(state.ball_y, 240.0f);
    EXPECT_EQ(state.ball_dx, c.dx);
    EXPECT_EQ(state.ball_dy, c.dy);
    // Everything but the ball stays as it was.
    EXPECT_EQ(state.difficulty, 2);
    EXPECT_EQ(state.speed_factor, 1.5f);
    EXPECT_EQ(state.left_lives, 1);
    EXPECT_EQ(state.right_lives, 2);
    EXPECT_EQ(state.left_paddle_y, 100.0f);
    EXPECT_EQ(state.right_paddle_y, 200.0f);
    EXPECT_EQ(draws_left(), 0);
    // What a replay keeps: the raw draws, in order.
    EXPECT_EQ(random.draws, 2u);
    ASSERT_EQ(random.drawn_count, 2);
    EXPECT_EQ(random.drawn[0], c.sign_draw);
    EXPECT_EQ(random.drawn[1], c.speed_draw);
}

// The sign is drawn first: even goes right, odd goes left.
// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Draws, Serve,
                         testing::Values(ServeCase{0, 0, 1.5f, 1.5f}, ServeCase{1, 1, -1.5f, 3.0f},
                                         ServeCase{2, 2, 1.5f, 4.5f},
                                         ServeCase{7, 5, -1.5f, 4.5f},
                                         ServeCase{1000001, 1000000, -1.5f, 3.0f}));
// clang-format on

TEST(NewMatch, ServesAndResetsLivesAndPaddlesButKeepsDifficultyAndSpeedFactor)
{
    MatchState state = {3, 4.0f / 3, 0, 1, 5, 6, 7, 8, 300, 300};
    script_draws({1, 2});
    MatchRandom random;
    draw_from_library(random);
    new_match(state, random);
    EXPECT_EQ(state.difficulty, 3);
    EXPECT_EQ(state.speed_factor, 4.0f / 3);
    EXPECT_EQ(state.left_lives, 3);
    EXPECT_EQ(state.right_lives, 3);
    EXPECT_EQ(state.left_paddle_y, 40.0f);
    EXPECT_EQ(state.right_paddle_y, 70.0f);
    EXPECT_EQ(state.ball_x, 320.0f);
    EXPECT_EQ(state.ball_y, 240.0f);
    EXPECT_EQ(state.ball_dx, -1.5f);
    EXPECT_EQ(state.ball_dy, 4.5f);
}

}  // namespace
