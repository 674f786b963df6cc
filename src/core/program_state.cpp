/*
 * Defines the shared back buffer pointer and the timer's tick counter.
 */
#include "core/program_state.h"

BITMAP *back_buffer = nullptr;
std::atomic<int32_t> tick_count{0};

void tick_handler()
{
    tick_count.fetch_add(1);
}
