#include "engine/shared_random.h"

#include "engine/random.h"

namespace {

SharedRandom *drawing_from = nullptr;
int (*source_before)() = nullptr;

// A raw draw in rand()'s range, so that the engine's "r % n" stays as it is.
int shared_draw()
{
    drawing_from->draws++;
    return static_cast<int>(drawing_from->generator() >> 1);
}

}  // namespace

void seed_shared_random(SharedRandom &shared, uint32_t seed)
{
    shared.generator.seed(seed);
    shared.draws = 0;
}

void draw_from(SharedRandom &shared)
{
    if (!drawing_from)
        source_before = random_source;
    drawing_from = &shared;
    random_source = shared_draw;
}

void stop_drawing_from_shared()
{
    if (!drawing_from)
        return;
    random_source = source_before;
    drawing_from = nullptr;
}
