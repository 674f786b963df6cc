// replay_seeds OUTDIR: a replay of a short match of each mode, as the game
// saves them, for the replay fuzz target to start from.
#include "engine/random.h"
#include "engine/replay.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// A match whose players hold a direction now and then, to its end or for
// steps at most.
Replay played(MatchMode mode, int difficulty, int steps)
{
    MatchRecord match;
    start_offline_match(match, mode, difficulty, MatchState{});
    Replay replay;
    start_replay(replay, match);
    for (int i = 0; i < steps && match.phase != MatchPhase::Over; i++) {
        StepInputs inputs = steered_paddles(mode, i % 40 < 10, i % 60 > 45, i % 30 < 5, false);
        inputs.left.go_on = inputs.right.go_on = match.phase == MatchPhase::LivesMessage;
        StepSounds sounds = {};
        step_match(match, inputs.left, inputs.right, sounds);
        add_replay_step(replay, match, inputs.left, inputs.right);
    }
    return replay;
}

bool write_replay(const std::string &dir, const char *name, const Replay &replay)
{
    const std::vector<uint8_t> bytes = replay_bytes(replay);
    FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f)
        std::fclose(f);
    if (!written)
        std::fprintf(stderr, "replay_seeds: cannot write %s\n", name);
    return written;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_seeds OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    std::srand(2027);
    rng_seeded = 1;
    const bool ok = write_replay(out, "one_player", played(OnePlayer, Medium, 100000)) &&
                    write_replay(out, "two_players", played(TwoPlayers, Easy, 100000)) &&
                    write_replay(out, "no_players_left", played(NoPlayers, Hard, 400)) &&
                    write_replay(out, "no_steps", played(OnePlayer, Easy, 0));
    return ok ? 0 : 1;
}
