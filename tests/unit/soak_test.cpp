// Thousands of computer-against-computer steps with the real generator,
// checking what must hold after every step.
#include "effect_recorder.h"
#include "engine/match_step.h"
#include "engine/random.h"
#include "scripted_random.h"
#include "stepping.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(Soak, ComputerAgainstComputerKeepsEveryInvariantAtEveryDifficulty)
{
    stop_scripting();
    // The same rally every run, also when this test runs on its own: the
    // generator counts as seeded, so the first draw does not seed it again
    // from the clock.
    std::srand(12345);
    rng_seeded = 1;
    on_effect = nullptr;
    // Go on is asked of both sides at every step, as ENTER held would.
    const StepInput go_on = {false, false, true};
    MatchState previous = {};
    for (int difficulty = 0; difficulty < 4; difficulty++) {
        MatchRecord match;
        start_offline_match(match, NoPlayers, difficulty, previous);
        const MatchState &state = match.state;
        int misses = 0, hits = 0;
        for (int step = 0; step < 50000; step++) {
            played_effects.clear();
            StepResult result = ::step(match, go_on, go_on);
            for (Effect sound : played_effects)
                hits += sound == Effect::HitPaddle;
            ASSERT_TRUE(std::isfinite(state.ball_x) && std::isfinite(state.ball_y));
            ASSERT_TRUE(std::isfinite(state.ball_dx) && std::isfinite(state.ball_dy));
            ASSERT_GE(state.left_paddle_y, 36.0f);
            ASSERT_LE(state.left_paddle_y, 365.0f);
            ASSERT_GE(state.right_paddle_y, 36.0f);
            ASSERT_LE(state.right_paddle_y, 365.0f);
            // The walls hold the ball: at most one step's travel beyond them.
            ASSERT_GT(state.ball_y, 35.0f - 40);
            ASSERT_LT(state.ball_y, 445.0f + 40);
            ASSERT_GE(state.left_lives, 0);
            ASSERT_GE(state.right_lives, 0);
            ASSERT_EQ(match.phase == MatchPhase::Over,
                      state.left_lives == 0 || state.right_lives == 0);
            if (result != NoMiss)
                misses++;
            // The next match of the mode starts from the snapshot this one left.
            if (match.phase == MatchPhase::Over)
                start_offline_match(match, NoPlayers, difficulty, match.previous);
        }
        previous = match.previous;
        // The computer returns the ball: a rally is more than one touch.
        EXPECT_GT(hits, misses) << "difficulty " << difficulty;
    }
}

}  // namespace
