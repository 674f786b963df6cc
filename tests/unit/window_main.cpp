// Runs the tests with a real display and keyboard driver (under a private X
// server), so that menus and screens read Allegro's own key buffer. No tick
// timer is installed: each test drives tick_count itself.
#include "core/display.h"
#include "core/program_state.h"

#include <allegro.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
        return 2;
    set_color_depth(16);
    // The X server's screen is 640x480: the picture fills it, unscaled.
    if (!open_display(DisplayKind::Fullscreen, 1))
        return 3;
    text_mode(-1);
    back_buffer = create_bitmap(screen_width, screen_height);
    return RUN_ALL_TESTS();
}
