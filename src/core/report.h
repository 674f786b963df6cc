// What the game tells on stderr with --verbose: the display it got and each
// change the player makes (music, pause), one line each.
#pragma once

void set_verbose(bool verbose);

// A line "bolvex: ..." on stderr, only with --verbose.
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));
