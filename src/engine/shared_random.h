// The draws of a network match. Both sides must make the same ones, so they
// come from std::mt19937, whose output the C++ standard fixes (rand() differs
// from one C library to the next), seeded with the number the host sends.
#pragma once

#include <cstdint>
#include <random>

struct SharedRandom {
    std::mt19937 generator;
    // Two generators from one seed that have made as many draws are alike:
    // the count stands for the generator in a match's checksum.
    uint64_t draws;
};

void seed_shared_random(SharedRandom &shared, uint32_t seed);

// Points the engine's draws at shared until stop_drawing_from_shared(); the
// menus and the offline matches keep drawing from rand().
void draw_from(SharedRandom &shared);
void stop_drawing_from_shared();
