#include "engine/match_random.h"

#include "engine/random.h"

void draw_from_library(MatchRandom &random)
{
    random.source = DrawSource::Library;
    random.draws = 0;
    random.drawn_count = 0;
}

void draw_from_seed(MatchRandom &random, uint32_t seed)
{
    random.source = DrawSource::Seeded;
    random.generator.seed(seed);
    random.draws = 0;
    random.drawn_count = 0;
}

int match_draw(MatchRandom &random)
{
    const int r = random.source == DrawSource::Seeded ? static_cast<int>(random.generator() >> 1)
                                                      : random_draw();
    random.draws++;
    if (random.drawn_count < max_draws_per_step)
        random.drawn[random.drawn_count] = r;
    random.drawn_count++;
    return r;
}

int match_draw_between(MatchRandom &random, int a, int b)
{
    const int r = match_draw(random);
    return a + r % (b - a + 1);
}
