// Puts key presses into Allegro's key buffer, one at a time, each only once
// the buffer has stayed empty for a while: that is, once the screen under test
// is waiting for a key, as a player's press would arrive.
#pragma once

#include <vector>

void feed_keys(const std::vector<int> &scan_codes);
void stop_feeding();

// Presses put in the buffer at once, as if typed ahead.
void type_ahead(const std::vector<int> &scan_codes);
int keys_waiting();  // empties the buffer to count it
int first_waiting_key();

// Clears key[], the buffer and the feeder.
void reset_keyboard();
