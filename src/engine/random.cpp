#include "engine/random.h"

#include <cstdlib>
#include <ctime>

int rng_seeded = 0;
int (*random_source)() = std::rand;

// Every draw of the game goes through here, so the clock seeds the
// generator exactly once, at whichever draw comes first.
int random_draw()
{
    if (!rng_seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        rng_seeded = 1;
    }
    return random_source();
}

int random_between(int a, int b)
{
    int r = random_draw();
    return a + r % (b - a + 1);
}
