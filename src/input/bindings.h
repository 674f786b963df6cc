// Which keys and pad buttons say which command: the game's defaults, and the
// player's own from the settings file ("key_pause = P", "pad_choose = 0").
#pragma once

#include "input/commands.h"

#include <string>
#include <utility>
#include <vector>

const int keys_per_command = 4;

struct Bindings {
    // Allegro scan codes for each command, 0 where there are fewer.
    int keys[command_count][keys_per_command];
    // The pads: which button chooses, leaves (held in a match) and pauses,
    // and which sticks move the highlight and the paddle.
    int choose_button;
    int back_button;
    int pause_button;
    int stick;
    int dpad_stick;
};

// What the game does with no settings of the player's.
Bindings default_bindings();

// The defaults with the player's lines ("key_NAME" or "pad_NAME", value)
// applied. A line with an unknown name, an unknown key or a bad number, or
// whose key would also say another command on the same screen, is left out,
// its command keeping its default, and problems gets one line for it.
Bindings bindings_from(const std::vector<std::pair<std::string, std::string>> &lines,
                       std::vector<std::string> &problems);

// Whether the key is bound to the command.
bool is_bound(const Bindings &bindings, Command command, int scan_code);

// A key's name as the settings file writes it ("W", "UP", "F11"): Allegro's
// own, the same on every system.
std::string key_name(int scan_code);

// The keys of a command as a player reads them ("W or UP"), for the help screen.
std::string key_names(const Bindings &bindings, Command command);

// The setting's name of a command's keys: "key_pause".
std::string setting_name(Command command);
