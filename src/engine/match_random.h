// The draws of a match, from one of two sources. Offline they come from
// rand() through random_source (engine/random.h), as they always have, and
// tests script them there. Both sides of a network match must make the same
// ones, so theirs come from std::mt19937, whose output the C++ standard fixes
// (rand() differs from one C library to the next), seeded with the number
// the host sends. A replay's come from the list of what rand() gave when its
// match was played, so that it plays the same on every system.
#pragma once

#include <cstdint>
#include <random>

enum class DrawSource : int32_t { Library, Seeded, Listed };

// More than a step ever makes: two for a wall, three for a paddle.
const int max_draws_per_step = 8;

struct MatchRandom {
    DrawSource source;
    std::mt19937 generator;  // Seeded only
    const int32_t *list;     // Listed only: list_size raw draws, kept by the caller
    uint64_t list_size;
    // Draws made so far. Two generators from one seed that have made as many
    // are alike: the count stands for the generator in a match's checksum.
    uint64_t draws;
    // The raw draws of the latest step (or of the start), in order: what a
    // replay keeps of an offline match.
    int32_t drawn_count;
    int32_t drawn[max_draws_per_step];
};

void draw_from_library(MatchRandom &random);
void draw_from_seed(MatchRandom &random, uint32_t seed);
// Draws past the list's end are 0 (a replay's reader has checked they never come).
void draw_from_list(MatchRandom &random, const int32_t *list, uint64_t size);

// A raw draw in rand()'s range, so that the engine's "r % n" stays as it is.
int match_draw(MatchRandom &random);
// An integer from the closed range [a, b].
int match_draw_between(MatchRandom &random, int a, int b);
