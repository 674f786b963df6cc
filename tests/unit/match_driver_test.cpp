// The match driver fed by a source of its own: the keeper logs every match of
// the run after its '#' line, in order, and captures the replay as the steps
// run, so that watching the capture gives the match's own step lines.
#include "core/program_state.h"
#include "key_feeder.h"
#include "match/run_match.h"
#include "match/step_log.h"
#include "scripted_random.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Scripted inputs, one a step, watched: the match ends where they end.
struct Script {
    std::vector<StepInputs> steps;
};

bool script_has_step(void *context, const MatchRecord &match)
{
    return match.step < static_cast<int32_t>(static_cast<Script *>(context)->steps.size());
}

void script_fill(void *context, const MatchRecord &match, StepInputs &inputs)
{
    inputs = static_cast<Script *>(context)->steps[static_cast<size_t>(match.step)];
}

std::vector<std::string> lines_of(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(MatchDriver, KeepsEachMatchInTheLogInOrderAndItsReplayAsTheStepsRun)
{
    reset_keyboard();
    // The run's first match starts the file afresh; every later one, of
    // this test run again or of the tests after it, is added at its end.
    const std::string log = testing::TempDir() + "match_driver_steps.txt";
    use_step_log(log);

    // Both paddles steered, up and down in turn, far from any miss.
    Script script;
    const StepInput up = {true, false, false}, down = {false, true, false}, none = {};
    for (int i = 0; i < 40; i++)
        script.steps.push_back({i % 3 ? up : down, i % 4 ? none : up});
    script_draws({3, 0}, false);  // the serve, then spinless bounces
    MatchRecord played;
    start_offline_match(played, TwoPlayers, Easy, MatchState{});
    MatchKeeping keeping;
    start_keeping(keeping, played, "a match", true);
    tick_count = 1000;  // every step due at once
    const MatchSource source = {MatchPlay::Watched, script_has_step, script_fill, &script};
    EXPECT_EQ(run_match(played, source, keeping), MatchEnd::RanOut);
    stop_scripting();
    ASSERT_EQ(played.step, 40);
    ASSERT_TRUE(has_replay(keeping, played));
    EXPECT_EQ(keeping.replay.inputs.size(), 40u);
    EXPECT_EQ(keeping.replay.last_checksum, match_checksum(played));

    // The capture watched: the same steps, from its own draws.
    MatchRecord watched;
    start_replayed_match(watched, keeping.replay);
    MatchKeeping none_kept;
    start_keeping(none_kept, watched, "the replay", false);
    tick_count = 1000;
    EXPECT_EQ(run_match(watched, replay_source(keeping.replay), none_kept), MatchEnd::RanOut);
    EXPECT_EQ(watched.step, 40);
    EXPECT_EQ(match_checksum(watched), match_checksum(played));
    EXPECT_FALSE(has_replay(none_kept, watched));

    std::vector<std::string> lines = lines_of(log);
    ASSERT_GE(lines.size(), 82u) << "a '#' line and 40 steps, twice";
    lines.erase(lines.begin(), lines.end() - 82);
    EXPECT_EQ(lines[0][0], '#');
    EXPECT_NE(lines[0].find(": a match, two players: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[41].find(": the replay, two players: "), std::string::npos) << lines[41];
    for (size_t i = 1; i <= 40; i++) {
        EXPECT_EQ(lines[i], lines[i + 41]) << "step " << i - 1;
        EXPECT_EQ(lines[i].rfind(std::to_string(i - 1) + " ", 0), 0u) << lines[i];
    }
}

}  // namespace
