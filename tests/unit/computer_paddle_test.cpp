/*
 * Checks how move_computer_paddle moves one paddle, first a single call at a time from a table,
 * then over a hundred calls in a row. A table row fills a fresh MatchState, makes the call for one
 * side and compares that paddle's new top with an exact value, while the other paddle and the
 * ball's position and horizontal speed must stay as they were. The rows cover drifting to the
 * middle when the ball moves away, following it on the paddle's own half, and standing still
 * otherwise.
 */
#include "engine/computer_paddle.h"

#include <gtest/gtest.h>

namespace {

struct PaddleCase {
    const char *name;
    PaddleSide side;
    // Sets the distance moved per call: the rows expect 6.25, 9.375, 12.5 and 15.625 for 0 to 3.
    int difficulty;
    float ball_x, ball_y, ball_dx;
    // Top edges; the centre is 40 lower. From 100 the centre is 140, above the 230 to 250 band, so
    // difficulty 0 drifts down to 106.25. Moves end within 36 to 365: 360 + 15.625 would be
    // 375.625 and becomes 365.
    float top_before, top_after;
};

void PrintTo(const PaddleCase &c, std::ostream *os)
{
    *os << c.name;
}

class ComputerPaddle : public testing::TestWithParam<PaddleCase> {};

TEST_P(ComputerPaddle, MovesOnlyItsOwnPaddleAsTheRulesSay)
{
    const PaddleCase &c = GetParam();
    MatchState state = {};
    state.difficulty = c.difficulty;
    state.ball_x = c.ball_x;
    state.ball_y = c.ball_y;
    state.ball_dx = c.ball_dx;
    state.ball_dy = 2;
    // References into state, so after the call they show the moved values.
    float &own = c.side == Left ? state.left_paddle_y : state.right_paddle_y;
    float &other = c.side == Left ? state.right_paddle_y : state.left_paddle_y;
    own = c.top_before;
    // No row uses 123 as a starting top, so moving or swapping the wrong paddle shows.
    other = 123;
    MatchState before = state;

    move_computer_paddle(state, c.side);

    // Exact comparison works because the expected steps are multiples of 1/8, which a float holds
    // without rounding.
    EXPECT_EQ(own, c.top_after);
    EXPECT_EQ(other, 123.0f);
    EXPECT_EQ(state.ball_x, before.ball_x);
    EXPECT_EQ(state.ball_y, before.ball_y);
    EXPECT_EQ(state.ball_dx, before.ball_dx);
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ComputerPaddle,
    testing::Values(
        // Ball moving away: drift towards a centre between 230 and 250.
        PaddleCase{"drift_down_easy", Right, 0, 100, 100, -3, 100, 106.25f},
        PaddleCase{"drift_up_impossible", Right, 3, 100, 100, -3, 300, 284.375f},
        PaddleCase{"drift_rests_at_band_top", Right, 1, 100, 100, -3, 190, 190},
        PaddleCase{"drift_rests_at_band_bottom", Left, 1, 500, 100, 3, 210, 210},
        PaddleCase{"drift_applies_the_top_limit", Left, 2, 500, 100, 3, 20, 36},
        // Ball coming on the paddle's own half: track outside the dead band.
        PaddleCase{"track_up_medium", Right, 1, 400, 100, 3, 200, 190.625f},
        PaddleCase{"track_down_hard", Left, 2, 100, 300, -3, 100, 112.5f},
        PaddleCase{"dead_band_upper_edge", Right, 3, 400, 223, 3, 200, 200},
        PaddleCase{"dead_band_lower_edge", Right, 3, 400, 243, 3, 200, 200},
        PaddleCase{"just_below_dead_band", Right, 0, 400, 243.5f, 3, 200, 206.25f},
        PaddleCase{"track_up_stops_at_the_top", Right, 3, 400, 36, 3, 36, 36},
        PaddleCase{"track_down_stops_at_the_bottom", Left, 3, 100, 430, -3, 360, 365},
        // Not yet on its half: stand still, and no limits are applied.
        PaddleCase{"right_waits_for_the_half_line", Right, 3, 313, 400, 3, 100, 100},
        PaddleCase{"left_waits_for_the_half_line", Left, 3, 313, 400, -3, 100, 100},
        PaddleCase{"early_return_skips_limits", Right, 3, 100, 400, 3, 20, 20},
        PaddleCase{"right_tracks_past_the_half_line", Right, 3, 313.5f, 400, 3, 100, 115.625f},
        // No horizontal speed: coming towards both; only the own half tracks.
        PaddleCase{"zero_dx_left_half_left_tracks", Left, 1, 100, 400, 0, 100, 109.375f},
        PaddleCase{"zero_dx_left_half_right_waits", Right, 1, 100, 400, 0, 100, 100},
        PaddleCase{"zero_dx_right_half_right_tracks", Right, 1, 500, 400, 0, 100, 109.375f}),
    [](const testing::TestParamInfo<PaddleCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST(ComputerPaddleDrift, ComesToRestInsideTheBandAtEverySpeedWithoutOscillating)
{
    for (int difficulty = 0; difficulty < 4; difficulty++) {
        // Starts at both limits, just outside the resting tops of 190 to 210 (187.5) and just
        // inside them (191, 209).
        for (float start : {36.0f, 100.0f, 187.5f, 191.0f, 209.0f, 300.0f, 365.0f}) {
            MatchState state = {};
            state.difficulty = difficulty;
            state.ball_x = 100;
            state.ball_dx = -3;  // moving away from the right paddle
            state.right_paddle_y = start;
            // More than enough calls to arrive: the longest way, 365 down to 210, takes 25 steps
            // of 6.25.
            for (int i = 0; i < 100; i++)
                move_computer_paddle(state, Right);
            float rest = state.right_paddle_y;
            // One more call must change nothing; a paddle swinging between two places would show
            // here.
            move_computer_paddle(state, Right);
            EXPECT_EQ(state.right_paddle_y, rest)
                << "difficulty " << difficulty << " from " << start;
            EXPECT_GE(rest + 40, 230.0f);
            EXPECT_LE(rest + 40, 250.0f);
        }
    }
}

}  // namespace
