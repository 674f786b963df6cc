#include "screens/info_screens.h"

#include "core/colours.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/waits.h"
#include "input/input.h"
#include "screens/screen_text.h"

#include <allegro.h>
#include <string>
#include <vector>

namespace {

struct ScreenLine {
    int line;  // counted from the first row, 15 pixels apart
    std::string text;
    bool heading;
};

// A key as the help screen names it: the arrows in words, the rest as the
// settings file names them ("W", "F11").
std::string key_word(int code)
{
    if (code == KEY_UP)
        return "Up Arrow";
    if (code == KEY_DOWN)
        return "Down Arrow";
    return key_name(code);
}

// The keys of a command, "W or Up Arrow", as the player has bound them.
std::string keys_of(Command command)
{
    std::string text;
    for (int code : current_bindings().keys[index_of(command)]) {
        if (!code)
            continue;
        if (!text.empty())
            text += " or ";
        text += key_word(code);
    }
    return text;
}

// A pad's button as the help names it: an Xbox-style pad's A, Back and
// Start where the defaults stand, else its number as the settings give it.
std::string button_word(int number, int default_number, const char *name)
{
    return number == default_number ? name : "button " + std::to_string(number);
}

std::vector<ScreenLine> help_lines()
{
    const Bindings &b = current_bindings();
    const Bindings d = default_bindings();
    // Rows 225, 315 and 390 stay empty between the sections.
    return {
        {0, "*** Player vs Computer ***", true},
        {1, "Move paddle up -> " + keys_of(Command::RightPaddleUp) + " or " +
                keys_of(Command::LeftPaddleUp),
         false},
        {2, "Move paddle down -> " + keys_of(Command::RightPaddleDown) + " or " +
                keys_of(Command::LeftPaddleDown),
         false},
        {4, "*** Player vs Player ***", true},
        {5, "Move Paddle One Up -> " + keys_of(Command::LeftPaddleUp), false},
        {6, "Move Paddle One Down -> " + keys_of(Command::LeftPaddleDown), false},
        {7, "Move Paddle Two Up -> " + keys_of(Command::RightPaddleUp), false},
        {8, "Move Paddle Two Down -> " + keys_of(Command::RightPaddleDown), false},
        // The game's own keys and the pads.
        {10, "*** Anywhere ***", true},
        {11, "Pause a match -> " + keys_of(Command::Pause), false},
        {12, "Music off or on -> " + keys_of(Command::Music), false},
        {13, "Fullscreen or window -> " + keys_of(Command::Fullscreen) + " or Alt+Enter", false},
        {15, "*** Gamepads ***", true},
        {16, "Move -> stick or D-pad; pad 2 steers Paddle Two", false},
        {17, "Choose -> " + button_word(b.choose_button, d.choose_button, "A") + ", pause -> " +
                 button_word(b.pause_button, d.pause_button, "Start") + ", leave -> hold " +
                 button_word(b.back_button, d.back_button, "Back"),
         false},
    };
}

const std::vector<ScreenLine> credits_lines = {
    {0, "Programming and Graphics made by Orin Maskelle.", false},
    {1, "Music and sound effects made by various authors.", false},
};

void show_text_screen(const std::vector<ScreenLine> &lines)
{
    int green = packed(text_green);
    clear_to_black();
    for (const ScreenLine &line : lines) {
        int colour = line.heading ? packed(heading_red) : green;
        textout_centre(back_buffer, font, line.text.c_str(), text_centre_x, line_y(line.line),
                       colour);
    }
    present_back_buffer();
    wait_for_any_press();  // any key, or a pad's button, ends the screen
}

}  // namespace

void show_credits()
{
    show_text_screen(credits_lines);
}

void show_help()
{
    show_text_screen(help_lines());
}
