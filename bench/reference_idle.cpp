// bolvex_reference_idle
// Starts like the game, then only waits for one key in readkey().
#include "reference_start.h"

#include <allegro.h>

int main()
{
    if (!start_like_the_game())
        return 2;
    readkey();
    return 0;
}
END_OF_MAIN()
