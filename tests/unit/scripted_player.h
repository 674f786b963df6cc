// A player for the network tests: holds a direction for a while, lets go,
// and asks to go on after a miss a little later. The inputs of one side for
// every step, from its own generator, so that a match replays.
#pragma once

#include "engine/match_step.h"

#include <cstdint>
#include <random>

struct ScriptedPlayer {
    std::mt19937 rng;
    uint8_t holding = 0;

    explicit ScriptedPlayer(uint32_t player_seed) : rng(player_seed) {}

    uint8_t next()
    {
        if (rng() % 12 == 0) {
            const uint32_t pick = rng() % 4;
            holding = pick == 0 ? NetUp : pick == 1 ? NetDown : 0;
        }
        return holding | (rng() % 20 == 0 ? NetResume : 0);
    }
};

