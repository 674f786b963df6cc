// The screens around a network match: waiting for a player, joining one, and
// why a match could not start or ended early.
#pragma once

#include "net/lan_games.h"

#include <string>
#include <vector>

// The lines, centred in the menus' green on black, shown at once.
void show_network_lines(const std::vector<std::string> &lines);

// "Join a Game": the host to join, typed into text (which starts as the one
// given): letters, digits, dots, dashes and a colon, up to a host name's
// length and a port; BACKSPACE takes the last back. With codes_too (a
// meeting server is set, or games on this network are looked for) the field
// says a code goes there too. With look_on_network, above the field, the
// games hosted on this machine's networks by machine name and code, kept
// fresh while it shows: UP and DOWN choose one (the field is below the
// last), typing goes to the field. Typed or Listed (the game chosen, in
// game) on ENTER (or a pad's button); Back on ESC (or a pad's back button)
// or when the player quits.
enum class JoinPick { Typed, Listed, Back };
JoinPick pick_game_to_join(std::string &text, bool codes_too, bool look_on_network, LanGame &game);
