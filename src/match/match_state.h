// The match record, the serve and the random source of the match engine.
#pragma once

#include <cstddef>
#include <cstdint>

// Everything about a running match. Fields are four bytes wide and kept in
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

// Table geometry shared by the rules of the match.
const int ball_size = 15;
const int paddle_height = 80;
const int top_wall = 35;
const int bottom_wall = 445;
const double serve_x = 320.0;
const double serve_y = 240.0;
const double left_paddle_start = 40.0;
const double right_paddle_start = 70.0;
const int starting_lives = 3;

// One snapshot per mode of the record as the latest step without a miss left
// it; the rebound reads its ball_dx. Zero at program start, never cleared.
extern MatchState previous_state[3];

// The generator is seeded from the clock at the first draw of the run.
extern int rng_seeded;
// Where raw draws come from: the C library's rand() in the game; tests point
// it at a script so that a rally replays exactly.
extern int (*random_source)();

int random_draw();
int random_between(int a, int b);

void serve_ball(MatchState &state);
void new_match(MatchState &state);
