#include "screens/menus.h"

#include "core/colours.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/waits.h"
#include "engine/effect.h"
#include "engine/match_state.h"
#include "engine/random.h"
#include "screens/screen_text.h"

#include <allegro.h>

namespace {

const char *const main_menu_items[] = {"New Game (1 Player)",
                                       "New Game (2 Players)",
                                       "New Game (0 Players)",
                                       "Credits",
                                       "Help",
                                       "Exit"};
const char *const difficulty_items[] = {"Easy", "Medium", "Hard", "Impossible"};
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

int run_list_menu(const char *const items[], int last, bool with_title)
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

        int scan_code = read_key() >> 8;
        if (quit_requested())
            return selected;
        if (scan_code == KEY_ENTER) {
            // Deliberate: the buffer is left as it is, so presses made after
            // the choice (a held ENTER's repeats too) reach the next reader.
            report_effect(Effect::MenuKey);
            return selected;
        }
        if (scan_code == KEY_DOWN) {
            selected = selected >= last ? 0 : selected + 1;
            report_effect(Effect::MenuKey);
        } else if (scan_code == KEY_UP) {
            selected = selected <= 0 ? last : selected - 1;
            report_effect(Effect::MenuKey);
        }
        clear_keybuf();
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
