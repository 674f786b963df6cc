// The random source of the match engine and the menus' title colour.
#pragma once

// The generator is seeded from the clock at the first draw of the run.
extern int rng_seeded;
// Where raw draws come from: the C library's rand() in the game; tests point
// it at a script so that a rally replays exactly.
extern int (*random_source)();

int random_draw();
// An integer from the closed range [a, b].
int random_between(int a, int b);
