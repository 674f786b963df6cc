#pragma once
#include <string>
#include <vector>

const int effect_rate = 22050;

struct Effect {
    const char *path;             // in the game's folder, from present/asset_files.h
    std::vector<double> samples;  // mono, -1..1
};

// All of the game's sound effects, synthesised.
std::vector<Effect> make_effects();
