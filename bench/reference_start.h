// The start-up the reference programs share with the game: keyboard, a 16-bit
// 640x480 mode and a 60 Hz counter, so only what the game adds is compared.
#pragma once

#include <atomic>

extern std::atomic<int> reference_ticks;

// Returns false, after saying why, when the display or timer cannot be had.
bool start_like_the_game();
