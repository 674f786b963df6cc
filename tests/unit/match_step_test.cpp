#include "effect_recorder.h"
#include "engine/match_step.h"
#include "scripted_random.h"
#include "stepping.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

const StepInputs no_keys = {};

enum HeldKey { Up, Down, W, S };

// The paddles the keys steer in the mode, as the game reads them: UP and DOWN
// ask for the left paddle, W and S for the right.
StepInputs held(MatchMode mode, const std::vector<HeldKey> &keys)
{
    bool up = false, down = false, w = false, s = false;
    for (HeldKey k : keys) {
        up |= k == Up;
        down |= k == Down;
        w |= k == W;
        s |= k == S;
    }
    return steered_paddles(mode, up, down, w, s);
}

// A ball in mid-table moving gently, far from walls and paddles: the rebound
// leaves it alone and draws nothing.
MatchState quiet_match()
{
    MatchState state = {};
    state.difficulty = 1;
    state.left_lives = state.right_lives = 3;
    state.ball_x = 300;
    state.ball_y = 200;
    state.ball_dx = 3;
    state.ball_dy = 2;
    state.left_paddle_y = 200;
    state.right_paddle_y = 200;
    return state;
}

class MatchStep : public testing::Test {
  protected:
    void SetUp() override
    {
        played_effects.clear();
        script_draws({});
    }
};

TEST_F(MatchStep, MovesTheBallByItsVelocityAndKeepsTheRecordAsPrevious)
{
    MatchRecord match = record_in_play(TwoPlayers, quiet_match());
    EXPECT_EQ(step(match, no_keys), NoMiss);
    EXPECT_EQ(match.state.ball_x, 303.0f);
    EXPECT_EQ(match.state.ball_y, 202.0f);
    EXPECT_EQ(std::memcmp(&match.previous, &match.state, sizeof match.state), 0);
    EXPECT_EQ(match.step, 1);
    EXPECT_EQ(match.phase, MatchPhase::Playing);
    EXPECT_TRUE(played_effects.empty());
}

struct MissCase {
    float x;
    StepResult result;
};

class MissLine : public MatchStep, public testing::WithParamInterface<MissCase> {};

TEST_P(MissLine, ReportsAMissOnlyStrictlyBeyondTheLine)
{
    MissCase c = GetParam();
    MatchState table = quiet_match();
    table.ball_x = c.x;
    // Keys held must not move anything on a step that misses.
    StepInputs keys = held(TwoPlayers, {Down, S});
    MatchState marker = {};
    marker.ball_x = 123;
    MatchRecord match = record_in_play(TwoPlayers, table, marker);
    const MatchState &state = match.state;

    EXPECT_EQ(step(match, keys), c.result);
    if (c.result == NoMiss) {
        EXPECT_TRUE(played_effects.empty());
        EXPECT_EQ(state.ball_x, c.x + 3);
        return;
    }
    EXPECT_EQ(played_effects, std::vector<Effect>{Effect::MissBall});
    EXPECT_EQ(state.ball_x, c.x);
    EXPECT_EQ(state.ball_y, 200.0f);
    EXPECT_EQ(state.left_paddle_y, 200.0f);
    EXPECT_EQ(state.right_paddle_y, 200.0f);
    EXPECT_EQ(match.previous.ball_x, 123.0f);
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, MissLine,
                         testing::Values(MissCase{10, NoMiss}, MissCase{9.9f, LeftMissed},
                                         MissCase{630, NoMiss}, MissCase{630.1f, RightMissed},
                                         MissCase{-50, LeftMissed}, MissCase{700, RightMissed}));
// clang-format on

TEST_F(MatchStep, AMissSeesTheReboundOfTheSameStepFirst)
{
    // A ball beyond the left line but inside the paddle's window is hit back
    // before the miss test, when the previous speed was fast enough.
    MatchState state = quiet_match();
    state.ball_x = 9;
    state.ball_dx = -12;
    state.left_paddle_y = 180;
    MatchState previous = {};
    previous.ball_dx = -12;
    MatchRecord match = record_in_play(TwoPlayers, state, previous);
    script_draws({factor(1), spin(0), spin(0)});
    EXPECT_EQ(step(match, no_keys), NoMiss);
    EXPECT_EQ(played_effects, std::vector<Effect>{Effect::HitPaddle});
}

struct KeyCase {
    const char *name;
    MatchMode mode;
    std::vector<HeldKey> keys;
    float left_before, right_before;
    float left_after, right_after;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class PaddleKeys : public MatchStep, public testing::WithParamInterface<KeyCase> {};

TEST_P(PaddleKeys, MovePaddlesWithinTheirLimits)
{
    const KeyCase &c = GetParam();
    MatchState state = quiet_match();
    state.left_paddle_y = c.left_before;
    state.right_paddle_y = c.right_before;
    MatchRecord match = record_in_play(c.mode, state);
    EXPECT_EQ(step(match, held(c.mode, c.keys)), NoMiss);
    EXPECT_EQ(match.state.left_paddle_y, c.left_after);
    EXPECT_EQ(match.state.right_paddle_y, c.right_after);
}

// In one-player mode the ball moves right (towards the computer) on the
// player's half, so the computer's paddle stands still and any change is the keys'.
// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, PaddleKeys,
    testing::Values(
        KeyCase{"two_up_from_top_limit", TwoPlayers, {Up}, 36, 200, 36, 200},
        KeyCase{"two_up_near_top", TwoPlayers, {Up}, 40, 200, 36, 200},
        KeyCase{"two_up_free", TwoPlayers, {Up}, 100, 200, 87.5f, 200},
        KeyCase{"two_down_free", TwoPlayers, {Down}, 100, 200, 112.5f, 200},
        KeyCase{"two_s_at_bottom_limit", TwoPlayers, {S}, 200, 365, 200, 365},
        KeyCase{"two_w_moves_right_paddle_up", TwoPlayers, {W}, 200, 200, 200, 187.5f},
        KeyCase{"two_both_keys_near_bottom", TwoPlayers, {S, W}, 200, 360, 200, 352.5f},
        KeyCase{"two_both_keys_cancel", TwoPlayers, {Up, Down}, 200, 200, 200, 200},
        KeyCase{"two_all_four", TwoPlayers, {Up, W, Down}, 100, 100, 100, 87.5f},
        KeyCase{"one_down_and_s_move_once", OnePlayer, {Down, S}, 100, 200, 112.5f, 200},
        KeyCase{"one_w_steers_the_left_paddle", OnePlayer, {W}, 100, 200, 87.5f, 200},
        KeyCase{"one_up_steers_the_left_paddle", OnePlayer, {Up}, 100, 200, 87.5f, 200},
        KeyCase{"one_s_steers_the_left_paddle", OnePlayer, {S}, 100, 200, 112.5f, 200},
        KeyCase{"none_ignore_keys", NoPlayers, {Up, W}, 200, 200, 200, 200}),
    [](const testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(MatchStep, TheComputerMovesItsPaddleBeforeTheBallMoves)
{
    // The right paddle's centre is row 140; it stays while the ball's centre
    // is within 10 rows of it, and it only tracks a ball on its own half
    // (centre right of column 320). The ball moves by (3, 2) in the step.
    struct Case {
        const char *what;
        float ball_x, ball_y;
        float right_after;
    };
    const Case cases[] = {
        // Seen before it moves: on the far half (centre 319); after, it is not (322).
        {"ball crossing the half line", 312, 300, 100},
        // Seen before it moves: inside the dead band (centre 149); after, below it (151).
        {"ball leaving the dead band", 400, 142, 100},
        {"ball on its half, below the band", 400, 300, 106.25f},
    };
    for (const Case &c : cases) {
        MatchState state = quiet_match();
        state.difficulty = Easy;
        state.ball_x = c.ball_x;
        state.ball_y = c.ball_y;
        state.right_paddle_y = 100;
        MatchRecord match = record_in_play(OnePlayer, state);
        EXPECT_EQ(step(match, no_keys), NoMiss) << c.what;
        EXPECT_EQ(match.state.right_paddle_y, c.right_after) << c.what;
        EXPECT_EQ(match.state.ball_x, c.ball_x + 3) << c.what;
        EXPECT_EQ(match.state.left_paddle_y, 200.0f) << c.what;
    }

    // With no players both paddles are the computer's.
    MatchState state = quiet_match();
    state.difficulty = Impossible;
    state.ball_x = 400;
    state.ball_y = 300;
    state.left_paddle_y = 100;  // ball moving away from the left: it drifts
    state.right_paddle_y = 100;
    MatchRecord match = record_in_play(NoPlayers, state);
    EXPECT_EQ(step(match, no_keys), NoMiss);
    EXPECT_EQ(match.state.left_paddle_y, 115.625f);
    EXPECT_EQ(match.state.right_paddle_y, 115.625f);
}

// What a miss leads to, in every mode and on either side: the lives message
// until the side that missed goes on (go on on the miss's own step, the other
// side's go on, or paddle keys do nothing), then a served ball and play; the
// last life ends the match, after which a step changes nothing but its number.
struct PhaseCase {
    const char *name;
    MatchMode mode;
    PaddleSide misses;
    int lives_before;  // of the side that misses
    MatchPhase after_miss;
};

void PrintTo(const PhaseCase &c, std::ostream *os)
{
    *os << c.name;
}

class Phases : public MatchStep, public testing::WithParamInterface<PhaseCase> {};

TEST_P(Phases, AMissShowsTheLivesMessageUntilGoOnOrEndsTheMatch)
{
    const PhaseCase &c = GetParam();
    MatchState table = quiet_match();
    // Beyond the side's line, out of its paddle's reach: missed on the first step.
    table.ball_x = c.misses == Left ? 5 : 635;
    table.ball_dx = c.misses == Left ? -3 : 3;
    table.left_paddle_y = table.right_paddle_y = 300;
    (c.misses == Left ? table.left_lives : table.right_lives) = c.lives_before;
    MatchRecord match = record_in_play(c.mode, table);
    const StepInput go_on = {false, false, true};
    const StepInput keys_and_go_on = {true, false, true};
    const StepInput keys_only = {false, true, false};

    EXPECT_EQ(step(match, go_on, go_on), c.misses == Left ? LeftMissed : RightMissed);
    EXPECT_EQ(played_effects, std::vector<Effect>{Effect::MissBall});
    EXPECT_EQ(match.phase, c.after_miss);
    EXPECT_EQ(match.missed, c.misses);
    EXPECT_EQ(match.step, 1);
    EXPECT_EQ(c.misses == Left ? match.state.left_lives : match.state.right_lives,
              c.lives_before - 1);
    EXPECT_EQ(c.misses == Left ? match.state.right_lives : match.state.left_lives, 3);
    EXPECT_EQ(match.state.ball_x, table.ball_x) << "the ball stays where it passed";

    // Nobody's asking moves anything now but the missing side's go on, and
    // only while the lives message shows.
    const MatchState waiting = match.state;
    const StepInput missing_side_says = keys_only;
    const StepInput other_side_says = keys_and_go_on;
    for (int i = 0; i < 3; i++) {
        played_effects.clear();
        if (c.misses == Left)
            EXPECT_EQ(step(match, missing_side_says, other_side_says), NoMiss);
        else
            EXPECT_EQ(step(match, other_side_says, missing_side_says), NoMiss);
        EXPECT_EQ(std::memcmp(&match.state, &waiting, sizeof waiting), 0);
        EXPECT_EQ(match.phase, c.after_miss);
        EXPECT_TRUE(played_effects.empty());
        EXPECT_EQ(match.random.drawn_count, 0);
    }
    EXPECT_EQ(match.step, 4);

    script_draws({1, 0});  // a serve to the left, 1.5 down
    if (c.misses == Left)
        step(match, keys_and_go_on, keys_only);
    else
        step(match, keys_only, keys_and_go_on);
    EXPECT_EQ(match.step, 5);
    EXPECT_TRUE(played_effects.empty());
    if (c.after_miss == MatchPhase::Over) {
        EXPECT_EQ(std::memcmp(&match.state, &waiting, sizeof waiting), 0);
        EXPECT_EQ(match.phase, MatchPhase::Over);
        EXPECT_EQ(draws_left(), 2) << "the end draws nothing";
        return;
    }
    EXPECT_EQ(match.phase, MatchPhase::Playing);
    EXPECT_EQ(match.state.ball_x, 320.0f);
    EXPECT_EQ(match.state.ball_y, 240.0f);
    EXPECT_EQ(match.state.ball_dx, -1.5f);
    EXPECT_EQ(match.state.ball_dy, 1.5f);
    EXPECT_EQ(match.state.left_paddle_y, 300.0f) << "the serve moves no paddle";
    EXPECT_EQ(match.random.drawn_count, 2);
    EXPECT_EQ(match.random.drawn[0], 1);
    EXPECT_EQ(match.random.drawn[1], 0);
    // Then play goes on from the served ball.
    EXPECT_EQ(step(match, StepInputs{}), NoMiss);
    EXPECT_EQ(match.state.ball_x, 318.5f);
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryMode, Phases,
    testing::Values(
        PhaseCase{"one_player_left_lives", OnePlayer, Left, 3, MatchPhase::LivesMessage},
        PhaseCase{"one_player_right_lives", OnePlayer, Right, 2, MatchPhase::LivesMessage},
        PhaseCase{"one_player_left_over", OnePlayer, Left, 1, MatchPhase::Over},
        PhaseCase{"one_player_right_over", OnePlayer, Right, 1, MatchPhase::Over},
        PhaseCase{"two_players_left_lives", TwoPlayers, Left, 2, MatchPhase::LivesMessage},
        PhaseCase{"two_players_right_lives", TwoPlayers, Right, 3, MatchPhase::LivesMessage},
        PhaseCase{"two_players_left_over", TwoPlayers, Left, 1, MatchPhase::Over},
        PhaseCase{"two_players_right_over", TwoPlayers, Right, 1, MatchPhase::Over},
        PhaseCase{"no_players_left_lives", NoPlayers, Left, 2, MatchPhase::LivesMessage},
        PhaseCase{"no_players_right_lives", NoPlayers, Right, 2, MatchPhase::LivesMessage},
        PhaseCase{"no_players_left_over", NoPlayers, Left, 1, MatchPhase::Over},
        PhaseCase{"no_players_right_over", NoPlayers, Right, 1, MatchPhase::Over}),
    [](const testing::TestParamInfo<PhaseCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST(StepInputBits, AnInputAndItsByteSayTheSame)
{
    for (uint8_t bits = 0; bits <= net_input_mask; bits++)
        EXPECT_EQ(bits_of_input(input_of_bits(bits)), bits);
    EXPECT_EQ(bits_of_input({true, false, false}), NetUp);
    EXPECT_EQ(bits_of_input({false, true, false}), NetDown);
    EXPECT_EQ(bits_of_input({false, false, true}), NetResume);
}

}  // namespace
