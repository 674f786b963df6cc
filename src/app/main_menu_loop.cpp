#include "app/program_flow.h"

#include "app/match_loop.h"
#include "app/net_game.h"
#include "core/turn.h"
#include "input/input.h"
#include "screens/info_screens.h"
#include "screens/menus.h"

#include <allegro.h>

namespace {

// Presses made during a match (paddle keys and their repeats, the ENTERs
// that answered the lives messages, a pad's buttons) must not choose
// anything in the menu that follows.
void play_from_the_menu(MatchMode mode)
{
    run_match(mode);
    forget_presses();
}

}  // namespace

void main_menu_loop()
{
    for (;;) {
        // The player may have quit in whatever ran last, or in the menu.
        if (quit_requested())
            shut_down();
        look_for_new_pads();  // a pad plugged in since the last menu is found here
        int choice = main_menu();
        if (quit_requested())
            shut_down();
        switch (choice) {
        case NewGameOnePlayer:
            play_from_the_menu(OnePlayer);
            break;
        case NewGameTwoPlayers:
            play_from_the_menu(TwoPlayers);
            break;
        case NewGameNoPlayers:
            play_from_the_menu(NoPlayers);
            break;
        case NetworkGame:
            run_network_menu();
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
