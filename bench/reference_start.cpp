/*
 * Brings up Allegro, then a 16-bit mode, then a timer whose callback advances a shared counter,
 * stopping at the first failure.
 */
#include "reference_start.h"

#include <allegro.h>
#include <cstdio>

std::atomic<int> reference_ticks{0};

namespace {

void count_tick()
{
    reference_ticks.fetch_add(1);
}

}  // namespace

bool start_like_the_game()
{
    if (allegro_init() != 0 || install_keyboard() != 0) {
        std::fprintf(stderr, "reference: no display or keyboard\n");
        return false;
    }
    // Must come before set_gfx_mode(), which takes the screen's depth from this setting.
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT, 640, 480, 0, 0) != 0) {
        std::fprintf(stderr, "reference: no 16-bit 640x480 mode\n");
        return false;
    }
    if (install_int_ex(count_tick, BPS_TO_TIMER(60)) != 0) {
        std::fprintf(stderr, "reference: no 60 Hz timer\n");
        return false;
    }
    return true;
}
