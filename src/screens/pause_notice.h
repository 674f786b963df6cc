// What a paused match shows over its table.
#pragma once

struct BITMAP;

// "Paused" and how to play on, in a dark box in the middle of the table.
void draw_pause_notice(BITMAP *dest);
