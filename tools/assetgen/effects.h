#pragma once
#include <string>
#include <vector>

const int effect_rate = 22050;

struct Effect {
    std::string name;             // file name without ".wav"
    std::vector<double> samples;  // mono, -1..1
};

// All of the game's sound effects, synthesised.
std::vector<Effect> make_effects();
