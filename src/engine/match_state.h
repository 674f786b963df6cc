// The table of a match and the serve.
#pragma once

#include "engine/match_random.h"

#include <cstddef>
#include <cstdint>

// Where everything on the table stands. Fields are four bytes wide and kept in
// this order; positions are top-left corners in screen pixels, velocities in
// pixels per step.
struct MatchState {
    int32_t difficulty;  // a Difficulty, 0 Easy .. 3 Impossible
    float speed_factor;  // speed-up drawn at the latest paddle hit
    int32_t left_lives;
    int32_t right_lives;
    float ball_x;
    float ball_y;
    float ball_dx;
    float ball_dy;
    float left_paddle_y;
    float right_paddle_y;
};
static_assert(sizeof(MatchState) == 40, "ten four-byte fields, no padding");
static_assert(offsetof(MatchState, speed_factor) == 4 && offsetof(MatchState, ball_x) == 16 &&
                  offsetof(MatchState, right_paddle_y) == 36,
              "the fields keep their order");

// The computer's skill, chosen in the difficulty menu and kept in the record.
enum Difficulty { Easy, Medium, Hard, Impossible };
enum MatchMode { OnePlayer, TwoPlayers, NoPlayers };
enum StepResult { NoMiss = 0, LeftMissed = 1, RightMissed = 2 };
enum PaddleSide { Left, Right };

const double serve_x = 320.0;
const double serve_y = 240.0;
// The paddles start on different rows on purpose.
const double left_paddle_start = 40.0;
const double right_paddle_start = 70.0;
const int starting_lives = 3;

// The ball back to the centre with a new random direction.
void serve_ball(MatchState &state, MatchRandom &random);
// A served ball, three lives a side, the paddles at their starting rows.
void new_match(MatchState &state, MatchRandom &random);
