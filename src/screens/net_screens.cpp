#include "screens/net_screens.h"

#include "core/address.h"
#include "core/colours.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/waits.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "screens/screen_text.h"

#include <allegro.h>

void show_network_lines(const std::vector<std::string> &lines)
{
    clear_to_black();
    int row = 0;
    for (const std::string &line : lines)
        textout_centre_ex(back_buffer, font, line.c_str(), text_centre_x, line_y(row++),
                          packed(text_green), -1);
    present_back_buffer();
}

namespace {

bool may_type(int character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '.' || character == '-' ||
           character == ':';
}

bool type_address_with_letters(std::string &text, bool codes_too)
{
    const size_t longest = longest_host_name + 6;  // and ":65535"
    const char *what = codes_too ? "Host name or address (and :port, if not 7007), or a code:"
                                 : "Host name or address (and :port, if not 7007):";
    for (;;) {
        show_network_lines(
            {"Join a Game", "", what, "", text + "_", "", "Press ENTER to join, ESC to go back."});
        const Press press = read_typed_press();
        if (press.quit)
            return false;
        if (!press.key_value) {
            if (press.pad == PadIntent::Choose)
                return true;
            if (press.pad == PadIntent::Back)
                return false;
            continue;
        }
        Command command;
        if (menu_command_of_key(press.key_value, command) && command == Command::Choose)
            return true;
        if (menu_command_of_key(press.key_value, command) && command == Command::Back)
            return false;
        const int character = press.key_value & 0xff;
        if ((press.key_value >> 8) == KEY_BACKSPACE) {
            if (!text.empty())
                text.pop_back();
        } else if (may_type(character) && text.size() < longest) {
            text += static_cast<char>(character);
        }
    }
}

}  // namespace

bool type_address(std::string &text, bool codes_too)
{
    // A code has M and P in its alphabet, and host names have them too.
    let_keys_type(true);
    const bool typed = type_address_with_letters(text, codes_too);
    let_keys_type(false);
    return typed;
}
