// A match against a player on another machine: hosting or joining, the match
// with rollback, and the way back to the main menu.
#pragma once

#include "app/options.h"

// Waits for a guest (the host plays the left paddle) or joins a host (the
// guest the right), plays the match, shows how it ended, and returns for the
// main menu. ESC before or during it goes back at once.
void run_network_game(const Options &options);

// The main menu's "Network Game": host a game, or type the host to join (the
// last one is offered again). ESC there goes back to the main menu, and so
// does the end of the match.
void run_network_menu();
