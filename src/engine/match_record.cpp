#include "engine/match_record.h"

#include <cstddef>

namespace {

// FNV-1a, over each field's bytes: no padding is read.
struct Fingerprint {
    uint32_t value = 2166136261u;

    void add(const void *data, size_t size)
    {
        const unsigned char *bytes = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; i++) {
            value ^= bytes[i];
            value *= 16777619u;
        }
    }
};

void start(MatchRecord &match, MatchMode mode, int difficulty, const MatchState &previous)
{
    match.step = 0;
    match.mode = mode;
    match.state = MatchState{};
    match.state.difficulty = difficulty;
    match.previous = previous;
    match.phase = MatchPhase::Playing;
    match.missed = Left;
    new_match(match.state, match.random);
}

}  // namespace

void start_offline_match(MatchRecord &match, MatchMode mode, int difficulty,
                         const MatchState &previous)
{
    draw_from_library(match.random);
    start(match, mode, difficulty, previous);
}

void start_listed_match(MatchRecord &match, MatchMode mode, int difficulty,
                        const MatchState &previous, const int32_t *draws, uint64_t count)
{
    draw_from_list(match.random, draws, count);
    start(match, mode, difficulty, previous);
}

void start_network_match(MatchRecord &match, uint32_t seed)
{
    draw_from_seed(match.random, seed);
    start(match, TwoPlayers, Easy, MatchState{});
}

uint32_t match_checksum(const MatchRecord &match)
{
    Fingerprint f;
    f.add(&match.step, sizeof match.step);
    for (const MatchState *s : {&match.state, &match.previous}) {
        f.add(&s->difficulty, sizeof s->difficulty);
        f.add(&s->speed_factor, sizeof s->speed_factor);
        f.add(&s->left_lives, sizeof s->left_lives);
        f.add(&s->right_lives, sizeof s->right_lives);
        f.add(&s->ball_x, sizeof s->ball_x);
        f.add(&s->ball_y, sizeof s->ball_y);
        f.add(&s->ball_dx, sizeof s->ball_dx);
        f.add(&s->ball_dy, sizeof s->ball_dy);
        f.add(&s->left_paddle_y, sizeof s->left_paddle_y);
        f.add(&s->right_paddle_y, sizeof s->right_paddle_y);
    }
    f.add(&match.random.draws, sizeof match.random.draws);
    f.add(&match.phase, sizeof match.phase);
    f.add(&match.missed, sizeof match.missed);
    return f.value;
}
