/*
 * Answers the game's questions about commands by joining the keyboard's state with the pads'.
 * Installing reads the bindings once and hands the same set to both devices; after that the pads
 * are read by polling, while the keyboard keeps itself up to date through its callbacks.
 */
#include "input/input.h"

#include <allegro.h>
#include <cstdio>

namespace {

// Holds the defaults until install_input runs. The keyboard code keeps its own copy, so a change
// made here alone would leave the two disagreeing.
Bindings bindings = default_bindings();

}  // namespace

void install_input(const std::vector<std::pair<std::string, std::string>> &binding_lines)
{
    std::vector<std::string> problems;
    bindings = bindings_from(binding_lines, problems);
    for (const std::string &problem : problems)
        std::fprintf(stderr, "bolvex: the setting %s is not used\n", problem.c_str());
    install_keyboard_commands(bindings);
    install_pads(bindings);
}

const Bindings &current_bindings()
{
    return bindings;
}

void poll_input()
{
    poll_pads();
}

bool held(Command command)
{
    if (keyboard_held(command))
        return true;
    // Music and Fullscreen have no pad button and fall to the default.
    switch (command) {
    case Command::LeftPaddleUp:
        return pad_held(0, PadIntent::Up);
    case Command::LeftPaddleDown:
        return pad_held(0, PadIntent::Down);
    case Command::RightPaddleUp:
        return pad_held(1, PadIntent::Up);
    case Command::RightPaddleDown:
        return pad_held(1, PadIntent::Down);
    case Command::MenuUp:
        return any_pad_held(PadIntent::Up);
    case Command::MenuDown:
        return any_pad_held(PadIntent::Down);
    case Command::Choose:
        return any_pad_held(PadIntent::Choose);
    case Command::Back:
    case Command::LeaveMatch:
        return any_pad_held(PadIntent::Back);
    case Command::Pause:
        return any_pad_held(PadIntent::Pause);
    default:
        return false;
    }
}

unsigned presses(Command command)
{
    switch (command) {
    case Command::Pause:
        return keyboard_presses(command) + pad_presses(PadIntent::Pause);
    // Choose has a counter of its own in the keyboard code; keyboard_presses does not count it.
    case Command::Choose:
        return keyboard_choose_presses() + pad_presses(PadIntent::Choose);
    default:
        return keyboard_presses(command);
    }
}

bool menu_command_of_key(int key_value, Command &command)
{
    // readkey() puts the scan code above the low eight bits, which hold the character.
    const int code = key_value >> 8;
    for (Command c : {Command::MenuUp, Command::MenuDown, Command::Choose, Command::Back}) {
        if (is_bound(bindings, c, code)) {
            command = c;
            return true;
        }
    }
    return false;
}

void forget_presses()
{
    // The keyboard's press counters are not reset, so the counts callers last saw still hold.
    clear_keybuf();
    forget_pad_presses();
}
