// What every screen and match shares: the screen size, the off-screen buffer
// and its copy to the display, and the 60 Hz tick count.
#pragma once

#include <atomic>
#include <cstdint>

struct BITMAP;

const int screen_width = 640;
const int screen_height = 480;

// Every menu, screen and match frame is composed here, in 16 bits, then
// copied whole to the display (core/display.h).
extern BITMAP *back_buffer;

// 60 Hz ticks that no match step has consumed yet; shared with the timer
// thread. A match sets it to 0 when it starts and after each re-serve, and
// lowers it by one per step, so it can stand at -1 just after a re-serve.
extern std::atomic<int32_t> tick_count;

// The timer callback: one atomic increment, nothing else.
void tick_handler();
