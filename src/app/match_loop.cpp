#include "app/match_loop.h"

#include "app/replay_files.h"
#include "core/report.h"
#include "core/turn.h"
#include "engine/effect.h"
#include "match/keeping.h"
#include "match/match_input.h"
#include "match/match_pace.h"
#include "match/match_source.h"
#include "match/run_match.h"
#include "screens/menus.h"

// Deliberate: zero at program start and never cleared, so that a match
// starts from the snapshot its mode's last match left.
MatchState previous_state[3];

void run_match(MatchMode mode)
{
    int difficulty = Easy;
    if (mode != TwoPlayers) {
        difficulty = difficulty_menu();
        if (quit_requested())
            return;
    }
    drop_pending_ticks();  // time spent in the menu is not caught up
    report_effect(Effect::LaunchBall);
    take_go_on();  // presses from before the match are not this match's
    MatchRecord match;
    start_offline_match(match, mode, difficulty, previous_state[mode]);
    MatchKeeping keeping;
    start_keeping(keeping, match, "a match", true);
    run_match(match, players_source(), keeping);
    previous_state[mode] = match.previous;
    if (has_replay(keeping, match))
        save_replay(keeping.replay);
}

void watch_replay(const Replay &replay, const std::string &name)
{
    MatchRecord match;
    start_replayed_match(match, replay);
    MatchKeeping keeping;
    start_keeping(keeping, match, "the replay " + name, false);
    report("watching %s: %d steps", name.c_str(), static_cast<int>(replay.inputs.size()));
    drop_pending_ticks();
    report_effect(Effect::LaunchBall);
    if (run_match(match, replay_source(replay), keeping) == MatchEnd::RanOut)
        report("the replay ends where its match was left");
}
