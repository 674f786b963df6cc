// The network match's record and its rollback, with no network: a match
// replays exactly from a saved record, a side that guesses and goes back ends
// where a straight run does. Two whole sides over a bad link are the session's
// test (session_test.cpp).
#include "effect_recorder.h"
#include "scripted_player.h"
#include "engine/match_step.h"
#include "engine/random.h"
#include "engine/rollback.h"
#include "scripted_random.h"
#include "stepping.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const uint32_t seed = 20261216;

// A network step: the inputs as the wire carries them.
StepResult step_net_match(MatchRecord &match, uint8_t left, uint8_t right)
{
    return step(match, input_of_bits(left), input_of_bits(right));
}

std::vector<uint8_t> script(uint32_t player_seed, int steps)
{
    ScriptedPlayer player(player_seed);
    std::vector<uint8_t> inputs(steps);
    for (uint8_t &input : inputs)
        input = player.next();
    return inputs;
}

// The straight run: every input known at every step.
std::vector<uint32_t> straight_checksums(const std::vector<uint8_t> &left,
                                         const std::vector<uint8_t> &right, MatchRecord *end = nullptr)
{
    MatchRecord match;
    start_network_match(match, seed);
    std::vector<uint32_t> sums = {match_checksum(match)};
    for (size_t step = 0; step < left.size(); step++) {
        step_net_match(match, left[step], right[step]);
        sums.push_back(match_checksum(match));
    }
    if (end)
        *end = match;
    return sums;
}

TEST(NetMatch, PlaysToTheEndAndLeavesTheOfflineGameAlone)
{
    int (*source_before)() = random_source;
    const auto left = script(1, 40000), right = script(2, 40000);
    MatchRecord match;
    straight_checksums(left, right, &match);
    // The lives message is resumed and lives are lost until one side has none.
    EXPECT_EQ(match.phase, MatchPhase::Over);
    EXPECT_TRUE(match.state.left_lives == 0 || match.state.right_lives == 0);
    EXPECT_GT(match.random.draws, 10u);
    EXPECT_EQ(random_source, source_before);
}

// The offline source pointed at the network match's generator: the same draws.
std::mt19937 offline_generator;
int offline_draw()
{
    return static_cast<int>(offline_generator() >> 1);
}

// A player who keeps the paddle's middle near the ball's.
uint8_t follow_ball(const MatchState &state, float paddle_y)
{
    const float gap = (state.ball_y + 7) - (paddle_y + 40);
    return gap < -12 ? NetUp : gap > 12 ? NetDown : 0;
}

TEST(NetMatch, InPlayItIsTheOfflineTwoPlayerStep)
{
    // An offline two-player match with a previous snapshot from zero and the
    // same draws plays the same rally, up to the first miss. The offline run
    // comes first, whole: the network match must not lean on what it left
    // behind.
    const int steps = 20000;
    MatchRecord match;
    start_network_match(match, seed);
    offline_generator.seed(seed);
    for (uint64_t i = 0; i < match.random.draws; i++)
        offline_generator();
    MatchRecord offline = record_in_play(TwoPlayers, match.state);
    std::vector<MatchState> rally;
    std::vector<uint8_t> left, right;
    played_effects.clear();
    random_source = offline_draw;
    rng_seeded = 1;
    for (int step = 0; step < steps; step++) {
        left.push_back(follow_ball(offline.state, offline.state.left_paddle_y));
        right.push_back(follow_ball(offline.state, offline.state.right_paddle_y));
        if (step_net_match(offline, left.back(), right.back()) != NoMiss)
            break;
        rally.push_back(offline.state);
    }
    stop_scripting();
    ASSERT_GT(std::count(played_effects.begin(), played_effects.end(), Effect::HitPaddle), 5)
        << "a rally too short to show anything: " << rally.size() << " steps";

    for (size_t step = 0; step < rally.size(); step++) {
        ASSERT_EQ(step_net_match(match, left[step], right[step]), NoMiss) << "step " << step;
        ASSERT_EQ(std::memcmp(&match.state, &rally[step], sizeof offline.state), 0) << "step " << step;
    }
    if (rally.size() < static_cast<size_t>(steps)) {
        EXPECT_NE(step_net_match(match, left[rally.size()], right[rally.size()]), NoMiss);
    }
}

TEST(NetMatch, ASavedRecordReplaysExactly)
{
    // What GGPO's sync test does: at every step go back a few steps and run
    // them again; anything the step reads that is not in the record shows.
    const auto left = script(3, 6000), right = script(4, 6000);
    const auto straight = straight_checksums(left, right);
    MatchRecord match;
    start_network_match(match, seed);
    for (int step = 0; step < 6000; step++) {
        const int back = 1 + step % 7;
        const MatchRecord saved = match;
        for (int i = 0; i < back && step + i < 6000; i++)
            step_net_match(match, left[step + i], right[step + i]);
        match = saved;
        step_net_match(match, left[step], right[step]);
        ASSERT_EQ(match_checksum(match), straight[step + 1]) << "step " << step;
    }
}

TEST(NetMatch, TheSameSeedTheSameMatchAnotherSeedAnother)
{
    MatchRecord a, b, c;
    start_network_match(a, seed);
    start_network_match(b, seed);
    start_network_match(c, seed + 1);
    for (int step = 0; step < 600; step++) {
        step_net_match(a, 0, 0);
        step_net_match(b, 0, 0);
        step_net_match(c, 0, 0);
    }
    EXPECT_EQ(match_checksum(a), match_checksum(b));
    EXPECT_NE(match_checksum(a), match_checksum(c));
}

TEST(Rollback, LateInputsEndWhereTheStraightRunDoes)
{
    const int steps = 5000;
    const auto left = script(5, steps), right = script(6, steps);
    const auto straight = straight_checksums(left, right);
    // The guest hears each of the host's inputs 1 to 8 steps late.
    Rollback guest;
    start_rollback(guest, Right, seed);
    int32_t heard = 0;
    // Until the match ends (then no step runs on either side) or the script does.
    for (int tick = 0; guest.confirmed.step < steps && guest.confirmed.phase != MatchPhase::Over &&
                       tick < steps * 3;
         tick++) {
        if (guest.local_given < steps)
            add_local_input(guest, right[guest.local_given]);
        const int32_t late = 1 + tick % 8;
        for (; heard < std::min<int32_t>(tick - late, steps); heard++)
            ASSERT_TRUE(add_remote_input(guest, heard, left[heard]));
        run_next_step(guest);
        ASSERT_EQ(match_checksum(guest.confirmed), straight[guest.confirmed.step])
            << "confirmed step " << guest.confirmed.step;
        // Every step confirmed on the way has its checksum kept.
        for (int32_t back = 0; back < 8 && back <= guest.confirmed.step; back++)
            ASSERT_EQ(confirmed_checksum(guest, guest.confirmed.step - back),
                      straight[guest.confirmed.step - back]);
        ASSERT_LE(guest.match.step - guest.confirmed.step, max_steps_ahead);
    }
    EXPECT_TRUE(guest.confirmed.step == steps || guest.confirmed.phase == MatchPhase::Over)
        << "stopped at step " << guest.confirmed.step;
    EXPECT_GT(guest.confirmed.step, 500) << "hardly a match";
    EXPECT_GT(guest.steps_run_again, 100) << "the guesses were never wrong: nothing was tested";
}

TEST(Rollback, RunsAtMostEightStepsOnGuesses)
{
    Rollback host;
    start_rollback(host, Left, seed);
    for (int i = 0; i < 20; i++)
        add_local_input(host, NetDown);
    int ran = 0;
    while (run_next_step(host) == NextStep::Ran)
        ran++;
    EXPECT_EQ(ran, max_steps_ahead);
    EXPECT_EQ(run_next_step(host), NextStep::TooFarAhead);
    // The guest's first input lets it run one more.
    ASSERT_TRUE(add_remote_input(host, 0, 0));
    EXPECT_EQ(run_next_step(host), NextStep::Ran);
    EXPECT_EQ(host.confirmed.step, 1);
}

// A ball about to pass the left paddle, the guest's side running: the miss
// is the host's, whose input the guest only guesses.
void about_to_miss_on_the_left(Rollback &guest)
{
    start_rollback(guest, Right, seed);
    for (MatchRecord *m : {&guest.match, &guest.confirmed}) {
        m->state.ball_x = 40;
        m->state.ball_y = 100;
        m->state.ball_dx = -6;
        m->state.ball_dy = 0;
        m->state.left_paddle_y = 365;
    }
    for (int i = 0; i < 30; i++)
        add_local_input(guest, 0);
}

TEST(Rollback, AMissWaitsForTheRealInputsAndSoundsOnce)
{
    Rollback guest;
    about_to_miss_on_the_left(guest);
    Effect heard[64];
    int steps_before_miss = 0;
    NextStep outcome;
    while ((outcome = run_next_step(guest)) == NextStep::Ran)
        steps_before_miss++;
    EXPECT_EQ(outcome, NextStep::WaitsForTheOther);
    EXPECT_LT(steps_before_miss, max_steps_ahead);
    EXPECT_EQ(guest.match.state.left_lives, 3);
    EXPECT_EQ(guest.match.phase, MatchPhase::Playing);
    const int before = take_effects(guest, heard, 64);
    EXPECT_EQ(std::count(heard, heard + before, Effect::MissBall), 0);

    for (int step = 0; step <= steps_before_miss; step++)
        ASSERT_TRUE(add_remote_input(guest, step, 0));
    EXPECT_EQ(run_next_step(guest), NextStep::Ran);
    EXPECT_EQ(guest.match.state.left_lives, 2);
    EXPECT_EQ(guest.match.phase, MatchPhase::LivesMessage);
    int count = take_effects(guest, heard, 64);
    EXPECT_EQ(std::count(heard, heard + count, Effect::MissBall), 1);
    // The lives message waits for the host, who missed: no guess ends it.
    EXPECT_EQ(run_next_step(guest), NextStep::WaitsForTheOther);
    ASSERT_TRUE(add_remote_input(guest, steps_before_miss + 1, NetResume));
    EXPECT_EQ(run_next_step(guest), NextStep::Ran);
    EXPECT_EQ(guest.match.phase, MatchPhase::Playing);
    EXPECT_FLOAT_EQ(guest.match.state.ball_x, 320.0f);
    count = take_effects(guest, heard, 64);
    EXPECT_EQ(std::count(heard, heard + count, Effect::MissBall), 0);
}

TEST(Rollback, TheSideThatMissedRunsTheLivesMessageWithoutWaiting)
{
    // The host misses; the guest's input changes nothing while the lives
    // message stands, so the host runs it on guesses as fast as play, and its
    // own ENTER goes on at once. The guest's real inputs, whatever they are,
    // end the match where a straight run with them does.
    Rollback host;
    start_rollback(host, Left, seed);
    for (MatchRecord *m : {&host.match, &host.confirmed}) {
        m->state.ball_x = 40;
        m->state.ball_y = 100;
        m->state.ball_dx = -6;
        m->state.ball_dy = 0;
        m->state.left_paddle_y = 365;
    }
    MatchRecord straight = host.match;
    std::vector<uint8_t> left, right;
    while (host.match.phase != MatchPhase::LivesMessage) {
        ASSERT_LT(host.match.step, 40) << "the ball never passed the left paddle";
        left.push_back(0);
        right.push_back(NetUp);
        add_local_input(host, left.back());
        add_remote_input(host, host.match.step, right.back());
        ASSERT_EQ(run_next_step(host), NextStep::Ran);
    }
    const int32_t missed_at = host.match.step;
    for (int i = 0; i < max_steps_ahead - 2; i++) {
        left.push_back(i == max_steps_ahead - 3 ? NetResume : 0);
        add_local_input(host, left.back());
        EXPECT_EQ(run_next_step(host), NextStep::Ran) << "a lives message step waited";
    }
    EXPECT_EQ(host.match.phase, MatchPhase::Playing) << "the host's own ENTER did not go on";
    EXPECT_EQ(host.confirmed.step, missed_at);
    // The guest pressed ENTER and held UP meanwhile: it changes nothing.
    for (size_t step = missed_at; step < left.size(); step++) {
        right.push_back(NetResume | NetUp);
        ASSERT_TRUE(add_remote_input(host, static_cast<int32_t>(step), right.back()));
    }
    add_local_input(host, 0);
    run_next_step(host);
    for (size_t step = 0; step < left.size(); step++)
        step_net_match(straight, left[step], right[step]);
    ASSERT_EQ(host.confirmed.step, straight.step);
    EXPECT_EQ(match_checksum(host.confirmed), match_checksum(straight));
}

TEST(Rollback, InputsNoPeerCouldSendAreRefused)
{
    Rollback host;
    start_rollback(host, Left, seed);
    EXPECT_FALSE(add_remote_input(host, 0, 0x80));
    EXPECT_FALSE(add_remote_input(host, -1, 0));
    EXPECT_FALSE(add_remote_input(host, input_window, NetUp));
    EXPECT_EQ(host.remote_in_order, 0);
    EXPECT_TRUE(add_remote_input(host, input_window - 1, NetUp));
    EXPECT_TRUE(add_remote_input(host, 0, NetDown));
    // Said again, or said otherwise later: the first word stands.
    EXPECT_TRUE(add_remote_input(host, 0, NetUp));
    EXPECT_EQ(host.inputs[Right][0], NetDown);
    EXPECT_EQ(host.remote_in_order, 1);
}


}  // namespace
