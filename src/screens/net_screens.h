// The screens around a network match: waiting for a player, joining one, and
// why a match could not start or ended early.
#pragma once

#include <string>
#include <vector>

// The lines, centred in the menus' green on black, shown at once.
void show_network_lines(const std::vector<std::string> &lines);
