#include "effect_recorder.h"
#include "engine/rebound.h"
#include "scripted_random.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const Effect wall = Effect::HitWall;
const Effect paddle = Effect::HitPaddle;

// y is the ball's upper edge and the ball is 15 high, as the paddle rows show: against a paddle at
// 90, y = 75 just fails to touch.
struct Ball {
    float x, y, dx, dy;
};

struct ReboundCase {
    const char *name;
    Ball before;
    // The paddle values are upper edges, and a paddle is 80 high: at 90, a ball at 169.5 is hit
    // and one at 170 is not. previous_dx moves the far edge of the hit window, so x = 12 is missed
    // at -3 but hit at -10, which keeps a fast ball from passing through between steps.
    float left_paddle, right_paddle, previous_dx;
    // A wall takes two spins, for dx and then dy. A paddle takes the factor first and then two
    // spins, so a corner takes five draws. The angle rule takes none.
    std::vector<int> draws;  // raw, in the order the rebound makes them
    // Includes the angle rule: when dx is smaller in size than half of dy, it grows to that half
    // and keeps its sign, so (1, 3) becomes (1.5, 3). A dx of 0 turns negative, so (0, 2) becomes
    // (-1, 2).
    Ball after;
    // factor(n) stands for 1 + n / 6, so 3 gives 1.5. It is set even when the ball is too fast to
    // be sped up: dx = -12 comes back as 12, with 1.5 stored.
    float speed_factor;  // 0: no paddle hit expected, so it stays unset
    std::vector<Effect> sounds;
};

void PrintTo(const ReboundCase &c, std::ostream *os)
{
    *os << c.name;
}

class Rebound : public testing::TestWithParam<ReboundCase> {};

TEST_P(Rebound, TurnsTheBallAsTheRulesSay)
{
    const ReboundCase &c = GetParam();
    MatchState state = {};
    state.ball_x = c.before.x;
    state.ball_y = c.before.y;
    state.ball_dx = c.before.dx;
    state.ball_dy = c.before.dy;
    state.left_paddle_y = c.left_paddle;
    state.right_paddle_y = c.right_paddle;
    MatchState previous = {};
    previous.ball_dx = c.previous_dx;
    played_effects.clear();
    script_draws(c.draws);

    MatchRandom random;
    draw_from_library(random);
    StepSounds sounds = {};
    rebound_ball(state, previous, 6, random, sounds);
    report_effects(sounds);

    EXPECT_EQ(state.ball_x, c.after.x);
    EXPECT_EQ(state.ball_y, c.after.y);
    EXPECT_EQ(state.ball_dx, c.after.dx);
    EXPECT_EQ(state.ball_dy, c.after.dy);
    EXPECT_EQ(state.speed_factor, c.speed_factor);
    EXPECT_EQ(played_effects, c.sounds);
    EXPECT_EQ(draws_left(), 0) << "every scripted draw is used";
    EXPECT_EQ(random.drawn_count, static_cast<int>(c.draws.size())) << "and kept for a replay";
    // Only the ball and the speed factor change.
    EXPECT_EQ(state.left_paddle_y, c.left_paddle);
    EXPECT_EQ(state.right_paddle_y, c.right_paddle);
}

// The balls that meet a paddle have y of at most 169.5, so one covering 300 to 380 cannot touch
// them.
const float far_up = 300;  // a paddle row far from the ball

// A hit with factor 7/6 on (-3, 2), then spins of -4/16 and +4/8: each stage
// rounds to float once.
const float slowest_factor = static_cast<float>(1 + 1.0 / 6);
// 7/6 times 3 is 3.5, and the spin of -4/16 brings it to 3.25. It is positive because the hit
// turned the ball round.
const float spun_dx =
    static_cast<float>(static_cast<float>(static_cast<double>(slowest_factor) * 3) - 0.25);
// 7/6 times 2 is about 2.3333, and 4/8 makes it 2.8333. The same spin draw counts twice as much
// here as for dx.
const float spun_dy =
    static_cast<float>(static_cast<float>(static_cast<double>(slowest_factor) * 2) + 0.5);

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, Rebound,
    testing::Values(
        ReboundCase{"top_wall_with_spin", {300, 33, -3, -2}, far_up, far_up, -3,
                    {spin(4), spin(-4)}, {300, 35, -2.8333333f, 1.5f}, 0, {wall}},
        ReboundCase{"top_wall_test_is_strict", {300, 35, -3, -2}, far_up, far_up, -3, {},
                    {300, 35, -3, -2}, 0, {}},
        ReboundCase{"bottom_wall_test_is_strict", {300, 430, 3, 2}, 0, 0, 3, {},
                    {300, 430, 3, 2}, 0, {}},
        ReboundCase{"bottom_wall", {300, 431, 3, 2}, 0, 0, 3, {spin(0), spin(0)},
                    {300, 430, 3, -2}, 0, {wall}},
        ReboundCase{"left_hit_fastest_factor", {30, 100, -3, 2}, 90, far_up, -3,
                    {factor(3), spin(0), spin(0)}, {40, 100, 4.5f, 3.0f}, 1.5f, {paddle}},
        ReboundCase{"left_hit_middle_factor", {30, 100, -3, 2}, 90, far_up, -3,
                    {factor(2), spin(0), spin(0)}, {40, 100, 4.0f, 2.6666667f}, 1.3333334f,
                    {paddle}},
        ReboundCase{"left_hit_spin_after_speed_up", {30, 100, -3, 2}, 90, far_up, -3,
                    {factor(1), spin(-4), spin(4)},
                    {40, 100, spun_dx, spun_dy}, slowest_factor, {paddle}},
        ReboundCase{"left_window_misses_a_ball_beyond_it", {12, 100, -3, 2}, 90, far_up, -3, {},
                    {12, 100, -3, 2}, 0, {}},
        ReboundCase{"left_window_reaches_further_for_a_fast_ball", {12, 100, -10, 2}, 90, far_up,
                    -10, {factor(2), spin(0), spin(0)}, {40, 100, 13.333334f, 2.6666667f},
                    1.3333334f, {paddle}},
        ReboundCase{"zero_previous_left_edge_is_open", {19, 100, -3, 2}, 90, far_up, 0, {},
                    {19, 100, -3, 2}, 0, {}},
        ReboundCase{"zero_previous_left_inside", {19.5f, 100, -3, 2}, 90, far_up, 0,
                    {factor(3), spin(0), spin(0)}, {40, 100, 4.5f, 3.0f}, 1.5f, {paddle}},
        ReboundCase{"left_face_itself_is_outside", {40, 100, -3, 2}, 90, far_up, -3, {},
                    {40, 100, -3, 2}, 0, {}},
        ReboundCase{"cap_withholds_speed_up_but_sets_factor", {30, 100, -12, 2}, 90, far_up, -12,
                    {factor(3), spin(0), spin(0)}, {40, 100, 12, 2}, 1.5f, {paddle}},
        ReboundCase{"cap_still_adds_spin", {30, 100, -12, 2}, 90, far_up, -12,
                    {factor(3), spin(4), spin(4)}, {40, 100, 12.25f, 2.5f}, 1.5f, {paddle}},
        ReboundCase{"cap_on_the_vertical_speed", {30, 100, -3, 10}, 90, far_up, -3,
                    {factor(3), spin(0), spin(0)}, {40, 100, 5, 10}, 1.5f, {paddle}},  // then the angle rule
        ReboundCase{"ball_bottom_on_paddle_top_is_no_hit", {30, 75, -3, 2}, 90, far_up, -3, {},
                    {30, 75, -3, 2}, 0, {}},
        ReboundCase{"ball_top_on_paddle_bottom_is_no_hit", {30, 170, -3, 2}, 90, far_up, -3, {},
                    {30, 170, -3, 2}, 0, {}},
        ReboundCase{"ball_just_inside_paddle_bottom", {30, 169.5f, -3, 2}, 90, far_up, -3,
                    {factor(3), spin(0), spin(0)}, {40, 169.5f, 4.5f, 3.0f}, 1.5f, {paddle}},
        ReboundCase{"right_hit", {590, 100, 3, -2}, far_up, 90, 3, {factor(2), spin(0), spin(0)},
                    {580, 100, -4, -2.6666667f}, 1.3333334f, {paddle}},
        ReboundCase{"right_face_itself_is_outside", {580, 100, 3, -2}, far_up, 90, 3, {},
                    {580, 100, 3, -2}, 0, {}},
        ReboundCase{"right_window_outer_edge_follows_previous_speed", {603.5f, 100, 3, -2}, far_up,
                    90, 3, {factor(2), spin(0), spin(0)}, {580, 100, -4, -2.6666667f},
                    1.3333334f, {paddle}},
        ReboundCase{"right_window_outer_edge_is_strict", {604, 100, 3, -2}, far_up, 90, 3, {},
                    {604, 100, 3, -2}, 0, {}},
        ReboundCase{"corner_wall_then_paddle", {30, 33, -3, -2}, 36, far_up, -3,
                    {spin(0), spin(0), factor(3), spin(0), spin(0)}, {40, 35, 4.5f, 3.0f}, 1.5f,
                    {wall, paddle}},
        // The angle rule, on a ball in mid-table.
        ReboundCase{"angle_rule_widens_a_steep_path", {300, 200, 1, 3}, far_up, far_up, 1, {},
                    {300, 200, 1.5f, 3}, 0, {}},
        ReboundCase{"angle_rule_leaves_exactly_half", {300, 200, 1.5f, 3}, far_up, far_up, 1, {},
                    {300, 200, 1.5f, 3}, 0, {}},
        ReboundCase{"angle_rule_keeps_a_negative_sign", {300, 200, -0.5f, -4}, far_up, far_up, 1,
                    {}, {300, 200, -2, -4}, 0, {}},
        ReboundCase{"angle_rule_turns_zero_to_negative", {300, 200, 0, 2}, far_up, far_up, 1, {},
                    {300, 200, -1, 2}, 0, {}},
        ReboundCase{"angle_rule_ignores_no_vertical_speed", {300, 200, 0, 0}, far_up, far_up, 1,
                    {}, {300, 200, 0, 0}, 0, {}},
        ReboundCase{"angle_rule_ignores_flat_path", {300, 200, 5, 0}, far_up, far_up, 1, {},
                    {300, 200, 5, 0}, 0, {}},
        ReboundCase{"steep_serve_to_the_right", {320, 240, 1.5f, 4.5f}, 40, 70, 0, {},
                    {320, 240, 2.25f, 4.5f}, 0, {}},
        ReboundCase{"steep_serve_to_the_left", {320, 240, -1.5f, 4.5f}, 40, 70, 0, {},
                    {320, 240, -2.25f, 4.5f}, 0, {}},
        ReboundCase{"gentle_serve_stays", {320, 240, -1.5f, 3.0f}, 40, 70, 0, {},
                    {320, 240, -1.5f, 3.0f}, 0, {}}),
    [](const testing::TestParamInfo<ReboundCase> &info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
