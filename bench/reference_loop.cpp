// bolvex_reference_loop [SECONDS]
// The least a 60 frames/s game can do: clear a buffer, wait for the retrace,
// copy the buffer to the screen. Ends on ESC or after SECONDS (0: never).
#include "reference_start.h"

#include <allegro.h>
#include <cstdlib>

int main(int argc, char **argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 0;
    if (!start_like_the_game())
        return 2;
    BITMAP *buffer = create_bitmap(640, 480);
    if (!buffer)
        return 2;
    while (!key[KEY_ESC] && (seconds <= 0 || reference_ticks.load() < seconds * 60)) {
        clear_bitmap(buffer);
        vsync();
        blit(buffer, screen, 0, 0, 0, 0, 640, 480);
    }
    destroy_bitmap(buffer);
    return 0;
}
END_OF_MAIN()
