// A guest's look for games on the networks it is on: a socket of its own
// sends a query to each network's broadcast address on the game's port about
// once a second, and takes the answers of hosts on those networks into the
// list of games (net/lan_games.h). Only while "Join a Game" is open, or for a
// moment when a code is joined; nothing goes out otherwise.
#pragma once

#include "net/lan_games.h"

#include <cstdint>
#include <string>
#include <vector>

const uint32_t lan_query_every_ms = 1000;

// Starts looking, with an empty list, on the default game port and, when
// not 0 and another, on port too; false when no socket could be had
// (nothing is then found).
bool start_lan_finder(int port);
// Queries when due, takes what answered and forgets the games gone quiet:
// called every frame or so while looking. True when the list changed.
bool lan_finder_goes_on();
// Closes the socket. The list stays for a code typed a moment later, and
// its games age as ever.
void stop_lan_finder();

// The games heard, fresh as of the last call above.
const std::vector<LanGame> &lan_games();

// A fresh game with that code (as on the wire): from the list as it stands,
// else from a look of at most look_ms (when no look ran a moment ago).
bool find_lan_game(const std::string &code, uint32_t look_ms, LanGame &game);

// The finder's clock, in milliseconds.
uint32_t lan_now_ms();
