// Feeds the match engine's random source from a script, so a rally replays exactly.
#pragma once

#include <vector>

// Raw draws, as rand() would return them; once the script runs out, every
// draw fails the test and returns `fallback`.
void script_draws(const std::vector<int> &raw, bool fail_when_exhausted = true, int fallback = 4);
int draws_left();
void stop_scripting();

// Raw draws that make random_between give a wanted result.
inline int spin(int k)  // random_between(-4, 4) == k
{
    return k + 4;
}
inline int factor(int r)  // random_between(1, 3) == r
{
    return r - 1;
}
