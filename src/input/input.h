// The one way into the game for the player's hands: the keyboard and the
// pads, through the bindings, as commands by intent. It decides what was
// pressed and nothing else; the music, the settings and the display act on
// the commands in their own modules.
#pragma once

#include "input/bindings.h"
#include "input/commands.h"
#include "input/keyboard.h"
#include "input/pads.h"

#include <string>
#include <utility>
#include <vector>

// After install_keyboard: the player's bindings (settings lines "key_NAME" and
// "pad_NAME"), each one the game cannot take told on stderr, its default
// kept; and the pads.
void install_input(const std::vector<std::pair<std::string, std::string>> &binding_lines);

const Bindings &current_bindings();

// Reads the pads: before each step of a match and at each look of a wait.
void poll_input();

// Held now, by a key or a pad. Pad 1 is the left paddle's and pad 2 the
// right's; LeaveMatch, Choose and the menu's directions are any pad's.
bool held(Command command);

// Presses so far of Pause (P or a pad's start), Music, Fullscreen and Choose
// (never an Alt+Enter's ENTER): a caller keeps the count it last saw.
unsigned presses(Command command);

// What the key buffer's readkey() value means in a menu: MenuUp, MenuDown,
// Choose or Back, or false for any other key.
bool menu_command_of_key(int key_value, Command &command);

// Empties the key buffer and forgets the pads' presses not yet taken.
void forget_presses();
