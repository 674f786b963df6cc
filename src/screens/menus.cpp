#include "screens/menus.h"

#include "core/colours.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/waits.h"
#include "engine/effect.h"
#include "engine/match_state.h"
#include "engine/random.h"
#include "input/input.h"
#include "screens/screen_text.h"

#include <allegro.h>

namespace {

const char *const main_menu_items[] = {"New Game (1 Player)",
                                       "New Game (2 Players)",
                                       "New Game (0 Players)",
                                       "Network Game",
                                       "Credits",
                                       "Help",
                                       "Exit"};
const char *const difficulty_items[] = {"Easy", "Medium", "Hard", "Impossible"};
const char *const network_items[] = {"Host a Game", "Join a Game"};
const char *const title = "Bolvex v1.0";
const int title_x = 10;
const int title_y = 20;

// Deliberate: a new random colour at every redraw, even for a key that does
// nothing else, so the title flickers as the player presses keys; black can
// come up too. Blue is drawn first, then green, then red.
void draw_title()
{
    int blue = random_between(0, 255);
    int green = random_between(0, 255);
    int red = random_between(0, 255);
    textout(back_buffer, font, title, title_x, title_y, makecol(red, green, blue));
}

// The next key from the key buffer, or a pad's press, as a menu reads it:
// MenuUp, MenuDown or Choose, and Back for ESC, a pad's back button or
// anything else; only the network menu goes back on it.
Command read_menu_command(bool &went_back)
{
    went_back = false;
    const Press press = read_press();
    Command command = Command::Back;
    if (press.quit)
        return command;
    if (press.key_value) {
        went_back = menu_command_of_key(press.key_value, command) && command == Command::Back;
        return command;
    }
    switch (press.pad) {
    case PadIntent::Up:
        return Command::MenuUp;
    case PadIntent::Down:
        return Command::MenuDown;
    case PadIntent::Choose:
        return Command::Choose;
    case PadIntent::Back:
        went_back = true;
        return Command::Back;
    default:
        return Command::Back;
    }
}

int run_list_menu(const char *const items[], int last, bool with_title, bool back_leaves = false)
{
    const int normal = packed(text_green);
    const int highlight = packed(highlight_red);
    int selected = 0;
    for (;;) {
        clear_to_black();
        if (with_title)
            draw_title();
        for (int i = 0; i <= last; i++)
            textout_centre(back_buffer, font, items[i], text_centre_x, line_y(i),
                           i == selected ? highlight : normal);
        present_back_buffer();

        bool went_back = false;
        const Command command = read_menu_command(went_back);
        if (quit_requested())
            return selected;
        if (back_leaves && command == Command::Back && went_back) {
            report_effect(Effect::MenuKey);
            return LeaveNetworkMenu;
        }
        if (command == Command::Choose) {
            // Deliberate: the buffer is left as it is, so presses made after
            // the choice (a held ENTER's repeats too) reach the next reader.
            report_effect(Effect::MenuKey);
            return selected;
        }
        if (command == Command::MenuDown) {
            selected = selected >= last ? 0 : selected + 1;
            report_effect(Effect::MenuKey);
        } else if (command == Command::MenuUp) {
            selected = selected <= 0 ? last : selected - 1;
            report_effect(Effect::MenuKey);
        }
        forget_presses();
    }
}

}  // namespace

int main_menu()
{
    return run_list_menu(main_menu_items, Exit, true);
}

int difficulty_menu()
{
    return run_list_menu(difficulty_items, Impossible, false);
}

int network_menu()
{
    return run_list_menu(network_items, JoinGame, false, true);
}
