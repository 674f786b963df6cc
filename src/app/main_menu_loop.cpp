#include "app/program_flow.h"

#include "app/match_loop.h"
#include "core/waits.h"
#include "screens/info_screens.h"
#include "screens/menus.h"

#include <allegro.h>

namespace {

// Presses made during a match (paddle keys and their repeats, the ENTERs
// that answered the lives messages) must not choose anything in the menu
// that follows.
void play_match(MatchMode mode)
{
    run_match(mode);
    clear_keybuf();
}

}  // namespace

void main_menu_loop()
{
    for (;;) {
        // The player may have quit in whatever ran last, or in the menu.
        if (quit_requested())
            shut_down();
        int choice = main_menu();
        if (quit_requested())
            shut_down();
        switch (choice) {
        case NewGameOnePlayer:
            play_match(OnePlayer);
            break;
        case NewGameTwoPlayers:
            play_match(TwoPlayers);
            break;
        case NewGameNoPlayers:
            play_match(NoPlayers);
            break;
        case Credits:
            show_credits();
            break;
        case Help:
            show_help();
            break;
        default:  // Exit, and anything the menu should never return
            shut_down();
        }
    }
}
