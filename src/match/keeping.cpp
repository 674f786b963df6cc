#include "match/keeping.h"

#include "match/step_log.h"

#include <cstdio>

void start_keeping(MatchKeeping &keeping, const MatchRecord &started, const std::string &what,
                   bool capture)
{
    keeping.capturing = capture;
    if (capture)
        start_replay(keeping.replay, started);
    log_match_start(started, what);
}

void keep_step(MatchKeeping &keeping, const MatchRecord &after, const StepInputs &inputs)
{
    log_step(after, inputs.left, inputs.right);
    if (keeping.capturing && !add_replay_step(keeping.replay, after, inputs.left, inputs.right)) {
        keeping.capturing = false;
        std::fputs("bolvex: this match is too long to keep as a replay\n", stderr);
        std::fflush(stderr);
    }
}

bool has_replay(const MatchKeeping &keeping, const MatchRecord &match)
{
    return keeping.capturing && match.step > 0;
}
