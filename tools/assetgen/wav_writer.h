#pragma once
#include "out_file.h"

#include <vector>

// Mono 16-bit PCM WAV from samples in -1..1 (clamped).
Bytes encode_wav(const std::vector<double> &samples, int rate);
