// Bolvex: a two-paddle table-tennis game.
#include "app/net_game.h"
#include "app/options.h"
#include "app/program_flow.h"
#include "app/window_icon.h"

#include <allegro.h>

int main(int argc, char **argv)
{
    Options options;
    std::string problem;
    OptionsVerdict verdict = read_options(argc, argv, options, problem);
    if (verdict != OptionsVerdict::Play)
        return answer_without_playing(verdict, problem);
    set_window_icon();
    start_up(options);
    if (options.net_role != NetRole::None)
        run_network_game(options);
    // Also reached after a network game: a quit made there is caught before a menu is shown, and
    // the loop ends only through shut_down().
    main_menu_loop();
}
END_OF_MAIN()
