// Replays with no display: an offline match of each mode, saved and read
// back, plays the same steps with the same checksums; the reader refuses a
// damaged file of every kind.
#include "effect_recorder.h"
#include "engine/random.h"
#include "engine/replay.h"
#include "scripted_random.h"
#include "stepping.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// What a step log says of a step: its number, both inputs, the checksum after it.
std::string log_line(const MatchRecord &after, const StepInput &left, const StepInput &right)
{
    char line[64];
    std::snprintf(line, sizeof line, "%d %d %d %08x", after.step - 1, bits_of_input(left),
                  bits_of_input(right), match_checksum(after));
    return line;
}

struct Played {
    Replay replay;
    std::vector<std::string> lines;
    MatchRecord end;
};

// An offline match as the loop plays it, with rand() for its draws: players
// who hold a direction now and then, and a go-on step after every miss.
Played play_offline(MatchMode mode, int difficulty, unsigned seed, int longest)
{
    stop_scripting();
    std::srand(seed);
    rng_seeded = 1;
    std::mt19937 hands(seed);
    Played played;
    MatchState previous = {};
    previous.ball_dx = -3;  // a snapshot some earlier match left
    previous.left_lives = 2;
    MatchRecord &match = played.end;
    start_offline_match(match, mode, difficulty, previous);
    start_replay(played.replay, match);
    for (int i = 0; i < longest && match.phase != MatchPhase::Over; i++) {
        StepInputs inputs;
        if (match.phase == MatchPhase::LivesMessage) {
            inputs.left = inputs.right = {false, false, true};
        } else {
            const uint32_t k = hands();
            inputs = steered_paddles(mode, k % 5 == 0, k % 7 == 0, k % 11 == 0, k % 13 == 0);
            inputs.left.go_on = inputs.right.go_on = k % 17 == 0;
        }
        StepSounds sounds = {};
        step_match(match, inputs.left, inputs.right, sounds);
        played.lines.push_back(log_line(match, inputs.left, inputs.right));
        EXPECT_TRUE(add_replay_step(played.replay, match, inputs.left, inputs.right));
    }
    return played;
}

// The lines a replay's match writes, drawing only from the replay.
std::vector<std::string> replayed_lines(const Replay &replay, MatchRecord &match)
{
    script_draws({});  // rand() is never asked: every draw is the file's
    start_replayed_match(match, replay);
    std::vector<std::string> lines;
    for (int32_t step = 0; step < static_cast<int32_t>(replay.inputs.size()); step++) {
        const StepInputs inputs = replay_inputs(replay, step);
        StepSounds sounds = {};
        step_match(match, inputs.left, inputs.right, sounds);
        lines.push_back(log_line(match, inputs.left, inputs.right));
    }
    stop_scripting();
    return lines;
}

struct ModeCase {
    const char *name;
    MatchMode mode;
    int difficulty;
};

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Replayed : public testing::TestWithParam<ModeCase> {};

TEST_P(Replayed, AMatchSavedAndReadBackPlaysTheSameSteps)
{
    const ModeCase &c = GetParam();
    const Played played = play_offline(c.mode, c.difficulty, 4242 + c.mode, 200000);
    ASSERT_EQ(played.end.phase, MatchPhase::Over) << "a whole match, lives messages and all";
    ASSERT_GT(played.lines.size(), 300u);

    const std::vector<uint8_t> bytes = replay_bytes(played.replay);
    Replay read;
    std::string problem;
    ASSERT_TRUE(read_replay(bytes.data(), bytes.size(), read, problem)) << problem;
    EXPECT_EQ(read.mode, c.mode);
    EXPECT_EQ(read.difficulty, c.difficulty);
    EXPECT_EQ(std::memcmp(&read.previous, &played.replay.previous, sizeof read.previous), 0);
    EXPECT_EQ(read.inputs, played.replay.inputs);
    EXPECT_EQ(read.draws, played.replay.draws);
    EXPECT_EQ(replay_bytes(read), bytes) << "written again, the same file";

    // Another rand() sequence now changes nothing: the draws are the file's.
    std::srand(1);
    MatchRecord end;
    EXPECT_EQ(replayed_lines(read, end), played.lines);
    EXPECT_EQ(end.phase, MatchPhase::Over);
    EXPECT_EQ(end.missed, played.end.missed);
    EXPECT_EQ(std::memcmp(&end.previous, &played.end.previous, sizeof end.previous), 0)
        << "the snapshot it leaves for the mode's next match";
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryMode, Replayed,
    testing::Values(ModeCase{"one_player_easy", OnePlayer, Easy},
                    ModeCase{"one_player_impossible", OnePlayer, Impossible},
                    ModeCase{"two_players", TwoPlayers, Easy},
                    ModeCase{"no_players_medium", NoPlayers, Medium}),
    [](const testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST(ReplayRecording, AMatchLeftEarlyIsKeptToItsLastStep)
{
    const Played played = play_offline(TwoPlayers, Easy, 99, 500);
    const std::vector<uint8_t> bytes = replay_bytes(played.replay);
    Replay read;
    std::string problem;
    ASSERT_TRUE(read_replay(bytes.data(), bytes.size(), read, problem)) << problem;
    MatchRecord end;
    EXPECT_EQ(replayed_lines(read, end), played.lines);
    EXPECT_EQ(end.step, 500);
}

// The file's fields, where the writer puts them.
const size_t at_version = 8, at_mode = 10, at_difficulty = 11, at_previous = 12,
             at_steps = 52, at_draws = 56, at_runs = 60, at_checksum = 64;

uint32_t get32(const std::vector<uint8_t> &b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (v >> (8 * i)) & 0xff;
}

size_t first_run(const std::vector<uint8_t> &b)
{
    return replay_header_size + 4 * get32(b, at_draws);
}

uint32_t float_bits(float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

struct DamageCase {
    const char *name;
    MatchMode mode;
    std::function<void(std::vector<uint8_t> &)> damage;
};

void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedReplay : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedReplay, IsRefusedInAFewWords)
{
    const DamageCase &c = GetParam();
    const Played played = play_offline(c.mode, c.mode == TwoPlayers ? Easy : Hard, 7, 3000);
    std::vector<uint8_t> bytes = replay_bytes(played.replay);
    Replay read;
    std::string problem;
    ASSERT_TRUE(read_replay(bytes.data(), bytes.size(), read, problem)) << "undamaged: " << problem;
    c.damage(bytes);
    read.mode = NoPlayers;
    read.inputs.assign(3, 0);
    problem.clear();
    EXPECT_FALSE(read_replay(bytes.data(), bytes.size(), read, problem));
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    EXPECT_EQ(read.mode, NoPlayers) << "a refused file leaves the replay as it was";
    EXPECT_EQ(read.inputs.size(), 3u);
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedReplay,
    testing::Values(
        DamageCase{"empty", TwoPlayers, [](auto &b) { b.clear(); }},
        DamageCase{"header_cut_short", TwoPlayers, [](auto &b) { b.resize(replay_header_size - 1); }},
        DamageCase{"last_byte_gone", TwoPlayers, [](auto &b) { b.pop_back(); }},
        DamageCase{"a_byte_more", TwoPlayers, [](auto &b) { b.push_back(0); }},
        DamageCase{"not_a_replay", TwoPlayers, [](auto &b) { b[0] = 'X'; }},
        DamageCase{"another_version", TwoPlayers, [](auto &b) { b[at_version] = 2; }},
        DamageCase{"no_such_mode", TwoPlayers, [](auto &b) { b[at_mode] = 3; }},
        DamageCase{"no_such_difficulty", OnePlayer, [](auto &b) { b[at_difficulty] = 4; }},
        DamageCase{"two_players_at_a_difficulty", TwoPlayers, [](auto &b) { b[at_difficulty] = 2; }},
        DamageCase{"another_difficulty", OnePlayer, [](auto &b) { b[at_difficulty] = Easy; }},
        DamageCase{"another_mode", OnePlayer, [](auto &b) { b[at_mode] = NoPlayers; }},
        DamageCase{"snapshot_difficulty", TwoPlayers, [](auto &b) { put32(b, at_previous, 9); }},
        DamageCase{"snapshot_speed_factor", TwoPlayers,
                   [](auto &b) { put32(b, at_previous + 4, float_bits(1.25f)); }},
        DamageCase{"snapshot_lives", TwoPlayers, [](auto &b) { put32(b, at_previous + 8, 4); }},
        DamageCase{"snapshot_negative_lives", TwoPlayers,
                   [](auto &b) { put32(b, at_previous + 12, 0xffffffff); }},
        DamageCase{"snapshot_not_a_number", TwoPlayers,
                   [](auto &b) { put32(b, at_previous + 16, float_bits(std::nanf(""))); }},
        DamageCase{"snapshot_off_the_table", TwoPlayers,
                   [](auto &b) { put32(b, at_previous + 28, float_bits(5000)); }},
        DamageCase{"steps_beyond_any", TwoPlayers, [](auto &b) { put32(b, at_steps, 1u << 23); }},
        DamageCase{"draws_beyond_any", TwoPlayers, [](auto &b) { put32(b, at_draws, 0xffffffff); }},
        DamageCase{"no_draws", TwoPlayers, [](auto &b) { put32(b, at_draws, 0); }},
        DamageCase{"more_runs_than_steps", TwoPlayers,
                   [](auto &b) { put32(b, at_runs, get32(b, at_steps) + 1); }},
        DamageCase{"a_run_less", TwoPlayers, [](auto &b) { put32(b, at_runs, get32(b, at_runs) - 1); }},
        DamageCase{"a_step_more", TwoPlayers, [](auto &b) { put32(b, at_steps, get32(b, at_steps) + 1); }},
        DamageCase{"a_step_less", TwoPlayers, [](auto &b) { put32(b, at_steps, get32(b, at_steps) - 1); }},
        DamageCase{"the_checksum", TwoPlayers, [](auto &b) { b[at_checksum] ^= 1; }},
        DamageCase{"a_draw_changed", TwoPlayers,
                   [](auto &b) { put32(b, replay_header_size + 4, get32(b, replay_header_size + 4) + 1); }},
        DamageCase{"a_draw_out_of_range", TwoPlayers,
                   [](auto &b) { put32(b, replay_header_size, 0x80000000u); }},
        DamageCase{"an_input_no_side_gives", TwoPlayers, [](auto &b) { b[first_run(b)] = 0x40; }},
        DamageCase{"the_computer_moved", OnePlayer, [](auto &b) { b[first_run(b)] |= NetDown << 3; }},
        DamageCase{"a_player_in_a_computer_match", NoPlayers,
                   [](auto &b) { b[first_run(b)] |= NetUp; }},
        DamageCase{"a_run_longer", TwoPlayers, [](auto &b) { b[first_run(b) + 1]++; }},
        DamageCase{"runs_not_joined", TwoPlayers,
                   [](auto &b) {
                       // A run of two steps or more split in two alike: the same
                       // steps, written otherwise.
                       size_t at = first_run(b);
                       while (at < b.size() && (b[at + 1] | b[at + 2]) == 0)
                           at += 3;
                       ASSERT_LT(at, b.size());
                       const uint32_t length = b[at + 1] | (b[at + 2] << 8);
                       b[at + 1] = 0;
                       b[at + 2] = 0;
                       const uint8_t rest[3] = {b[at], uint8_t((length - 1) & 0xff), uint8_t((length - 1) >> 8)};
                       b.insert(b.begin() + at + 3, rest, rest + 3);
                       put32(b, at_runs, get32(b, at_runs) + 1);
                   }},
        DamageCase{"steps_after_the_end", NoPlayers,
                   [](auto &b) {
                       // One more step of the last input: a step after the match is over.
                       b[b.size() - 2]++;
                       put32(b, at_steps, get32(b, at_steps) + 1);
                   }}),
    [](const testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST(ReplayRecording, StepsAlikeTakeOneRunOfThreeBytes)
{
    MatchRecord match;
    script_draws({0, 0});
    start_offline_match(match, TwoPlayers, Easy, MatchState{});
    Replay replay;
    start_replay(replay, match);
    // A ball served across the table: nothing to draw for 100 steps.
    for (int i = 0; i < 100; i++) {
        StepSounds sounds = {};
        step_match(match, {}, {}, sounds);
        ASSERT_TRUE(add_replay_step(replay, match, {}, {}));
    }
    stop_scripting();
    EXPECT_EQ(replay_bytes(replay).size(), replay_header_size + 2 * 4 + 3);
}

TEST(ReplayRecording, AMatchTooLongForAReplayIsNoLongerKept)
{
    Replay replay;
    MatchRecord match;
    script_draws({0, 0});
    start_offline_match(match, NoPlayers, Easy, MatchState{});
    stop_scripting();
    start_replay(replay, match);
    replay.inputs.assign(largest_replay_steps, 0);
    EXPECT_FALSE(add_replay_step(replay, match, {}, {}));
    EXPECT_EQ(replay.inputs.size(), size_t(largest_replay_steps));
}

}  // namespace
