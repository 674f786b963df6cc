// The game's own lines over a network match: which paddle is the player's
// and the way a code's match was met, in the corner; that the other side has
// gone quiet, in the pause notice's box so that the table shows round it.
#pragma once

#include "engine/match_state.h"

struct BITMAP;

// "You play the left paddle (Player 1)." in the frame's top right corner,
// beside the lives lines: the start of a match says whose paddle is whose.
void draw_own_paddle_line(BITMAP *dest, PaddleSide own);

// Under that line, in a match met by code: the way the two sides found
// ("direct", "LAN", "relay"), which the waiting screens showed only briefly.
void draw_meet_way_line(BITMAP *dest, const char *way);

// Over the table: nothing has come from the other side for a while, and
// under it the seconds left before the match is given up.
void draw_waiting_notice(BITMAP *dest, int seconds_left);

// The result screen's note of which paddle was the player's.
const char *own_paddle_result_line(PaddleSide own);
