// What the player sees during a match: table, ball, paddles and the lives lines.
#pragma once

#include "engine/match_state.h"

struct BITMAP;

// Draws the match over whatever dest holds. The pictures are read from disk
// at every call, so a picture changed on disk shows from the next frame on.
void draw_table_frame(BITMAP *dest, const MatchState &state);
