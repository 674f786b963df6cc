#include "engine/match_random.h"

#include "engine/random.h"

void draw_from_library(MatchRandom &random)
{
    random.source = DrawSource::Library;
    random.list = nullptr;
    random.list_size = 0;
    random.draws = 0;
    random.drawn_count = 0;
}

void draw_from_seed(MatchRandom &random, uint32_t seed)
{
    random.source = DrawSource::Seeded;
    random.generator.seed(seed);
    random.list = nullptr;
    random.list_size = 0;
    random.draws = 0;
    random.drawn_count = 0;
}

void draw_from_list(MatchRandom &random, const int32_t *list, uint64_t size)
{
    random.source = DrawSource::Listed;
    random.list = list;
    random.list_size = size;
    random.draws = 0;
    random.drawn_count = 0;
}

namespace {

int listed_draw(const MatchRandom &random)
{
    return random.draws < random.list_size ? random.list[random.draws] : 0;
}

}  // namespace

int match_draw(MatchRandom &random)
{
    int r = 0;
    switch (random.source) {
    case DrawSource::Library:
        r = random_draw();
        break;
    case DrawSource::Seeded:
        r = static_cast<int>(random.generator() >> 1);
        break;
    case DrawSource::Listed:
        r = listed_draw(random);
        break;
    }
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
