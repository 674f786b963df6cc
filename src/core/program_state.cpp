#include "core/program_state.h"

#include <allegro.h>

BITMAP *back_buffer = nullptr;
std::atomic<int32_t> tick_count{0};

void tick_handler()
{
    tick_count.fetch_add(1);
}

void present_back_buffer()
{
    blit(back_buffer, screen, 0, 0, 0, 0, screen_width, screen_height);
}
