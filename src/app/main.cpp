// Bolvex: a two-paddle table-tennis game.
#include "app/match_loop.h"
#include "app/net_game.h"
#include "app/options.h"
#include "app/program_flow.h"
#include "app/replay_files.h"
#include "match/step_log.h"
#include "app/window_icon.h"

#include <allegro.h>

int main(int argc, char **argv)
{
    Options options;
    std::string problem;
    OptionsVerdict verdict = read_options(argc, argv, options, problem);
    if (verdict != OptionsVerdict::Play)
        return answer_without_playing(verdict, problem);
    // A replay is read and checked whole before any window opens.
    Replay replay;
    if (!options.replay.empty() && !load_replay(options.replay, replay, problem))
        return refuse_replay(options.replay, problem);
    set_window_icon();
    start_up(options);
    use_step_log(options.step_log);
    if (!options.replay.empty()) {
        watch_replay(replay, options.replay);
        shut_down();
    }
    if (options.net_role != NetRole::None)
        run_network_game(options);
    main_menu_loop();
}
END_OF_MAIN()
