#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where the checks find things; set from the command line in asset_checks.cpp.
struct CheckPaths {
    std::string run_dir;       // folder the game runs in, with img/ snd/ msc/
    std::string generator;     // the bolvex_assets executable
    std::string patch_script;  // tools/make_patch_set.sh
};

extern CheckPaths paths;

std::vector<std::uint8_t> read_bytes(const std::string &path);

// Runs a shell command; returns its exit status (-1 if it did not exit normally).
int run_command(const std::string &command);
