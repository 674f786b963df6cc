// Thousands of computer-against-computer steps with the real generator,
// checking what must hold after every step.
#include "effect_recorder.h"
#include "engine/match_step.h"
#include "engine/random.h"
#include "scripted_random.h"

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
    for (int difficulty = 0; difficulty < 4; difficulty++) {
        MatchState state = {};
        state.difficulty = difficulty;
        new_match(state);
        int misses = 0, hits = 0;
        for (int step = 0; step < 50000; step++) {
            played_effects.clear();
            StepResult result = advance_match(state, NoPlayers, PaddleInput{});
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
            if (result != NoMiss) {
                misses++;
                int &lives = result == LeftMissed ? state.left_lives : state.right_lives;
                lives--;
                ASSERT_GE(lives, 0);
                if (lives == 0)
                    new_match(state);
                else
                    serve_ball(state);
            }
        }
        // The computer returns the ball: a rally is more than one touch.
        EXPECT_GT(hits, misses) << "difficulty " << difficulty;
    }
}

}  // namespace
