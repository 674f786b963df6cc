// What every screen and match shares: the off-screen buffer and the tick count.
#pragma once

#include <atomic>
#include <cstdint>

struct BITMAP;

const int screen_width = 640;
const int screen_height = 480;

// Every menu, screen and match frame is composed here, then copied whole to
// the display.
extern BITMAP *back_buffer;

// 60 Hz ticks not yet consumed by a match step; shared with the timer thread.
extern std::atomic<int32_t> tick_count;

// The timer callback: one atomic increment, nothing else.
void tick_handler();

// Copies the whole back buffer to the display.
void present_back_buffer();

void start_up();
[[noreturn]] void main_menu_loop();
[[noreturn]] void shut_down();
