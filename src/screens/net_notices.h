// The game's own lines over a network match: which paddle is the player's,
// that the other side has gone quiet, and who is to play on after a miss.
// Each is drawn in the pause notice's box, so the table shows round it.
#pragma once

#include "engine/match_state.h"

struct BITMAP;

// "You play the left paddle (Player 1)." in the frame's top right corner,
// beside the lives lines: the start of a match says whose paddle is whose.
void draw_own_paddle_line(BITMAP *dest, PaddleSide own);

// Over the table: nothing has come from the other side for a while, and
// under it the seconds left before the match is given up.
void draw_waiting_notice(BITMAP *dest, int seconds_left);

// Under the lives message on the side that did not miss: its ENTER does
// nothing, the other player's does.
void draw_other_plays_on_notice(BITMAP *dest);

// The result screen's note of which paddle was the player's.
const char *own_paddle_result_line(PaddleSide own);
