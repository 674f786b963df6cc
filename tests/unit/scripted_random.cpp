/*
 * Swaps the engine's random_source for a function that takes values off the front of a file-wide
 * queue, until stop_scripting puts std::rand back.
 */
#include "scripted_random.h"

#include "engine/random.h"

#include <cstdlib>
#include <deque>
#include <gtest/gtest.h>

namespace {

std::deque<int> script;
bool fail_on_empty = true;
int fallback_draw = 4;

int scripted_draw()
{
    if (script.empty()) {
        if (fail_on_empty)
            ADD_FAILURE() << "the engine drew more random values than scripted";
        // ADD_FAILURE does not end the test, so the engine still needs a value to go on with.
        return fallback_draw;
    }
    int r = script.front();
    script.pop_front();
    return r;
}

}  // namespace

void script_draws(const std::vector<int> &raw, bool fail_when_exhausted, int fallback)
{
    script.assign(raw.begin(), raw.end());
    fail_on_empty = fail_when_exhausted;
    fallback_draw = fallback;
    rng_seeded = 1;
    random_source = scripted_draw;
}

int draws_left()
{
    return static_cast<int>(script.size());
}

void stop_scripting()
{
    script.clear();
    random_source = std::rand;
}
