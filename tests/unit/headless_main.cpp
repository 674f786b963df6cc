// Runs the tests on Allegro's null system: memory bitmaps, no display or timer.
#include <allegro.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return 2;
    set_color_depth(16);
    return RUN_ALL_TESTS();
}
