// The fixed text screens: credits, help and the result of a match.
#pragma once

// Credits and help end on any key.
void show_credits();
void show_help();

// The result screens wait for ENTER held down, then take one key from the buffer.
void show_player_wins(int player);
void show_computer1_wins();
void show_computer2_wins();
void show_you_win();
void show_you_lose();
