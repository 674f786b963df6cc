#include "screens/menus.h"

#include "match/match_state.h"
#include "present/asset_paths.h"
#include "present/effects.h"
#include "screens/screen_text.h"
#include "shell/program_state.h"
#include "shell/waits.h"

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

// A new colour at every redraw; blue is drawn first, then green, then red.
void draw_title()
{
    int blue = random_between(0, 255);
    int green = random_between(0, 255);
    int red = random_between(0, 255);
    textout(back_buffer, font, title, title_x, title_y, makecol(red, green, blue));
}

int run_list_menu(const char *const items[], int last, bool with_title)
{
    const int normal = makecol(0, 200, 0);
    const int highlight = makecol(200, 0, 0);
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
        if (scan_code == KEY_ENTER) {
            // The buffer is left as it is: later presses reach the next reader.
            play_effect(menu_sound);
            return selected;
        }
        if (scan_code == KEY_DOWN) {
            selected = selected >= last ? 0 : selected + 1;
            play_effect(menu_sound);
        } else if (scan_code == KEY_UP) {
            selected = selected <= 0 ? last : selected - 1;
            play_effect(menu_sound);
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
