// The screens that end a match. Each waits for ENTER held down, then takes
// one key from the buffer.
#pragma once

#include "engine/match_state.h"

void show_player_wins(int player);
void show_computer1_wins();
void show_computer2_wins();
void show_you_win();
void show_you_lose();

// The result screen of a finished match, by mode and by the side that lost.
void show_match_result(MatchMode mode, PaddleSide loser);

// A network match's result: the two-player line, and the note under it.
void show_network_result(PaddleSide loser, const char *note);
