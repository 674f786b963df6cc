#include "match/match_input.h"
#include "match/match_source.h"

namespace {

bool always(void *, const MatchRecord &)
{
    return true;
}

void sample_players(void *, const MatchRecord &match, StepInputs &inputs)
{
    inputs = sample_match_inputs(match.mode);
}

bool replay_has_step(void *context, const MatchRecord &match)
{
    const Replay &replay = *static_cast<const Replay *>(context);
    return match.step < static_cast<int32_t>(replay.inputs.size());
}

void replay_step(void *context, const MatchRecord &match, StepInputs &inputs)
{
    inputs = replay_inputs(*static_cast<const Replay *>(context), match.step);
}

}  // namespace

MatchSource players_source()
{
    return MatchSource{MatchPlay::Played, always, sample_players, nullptr};
}

MatchSource replay_source(const Replay &replay)
{
    // Its two functions only read the replay through the source's context.
    return MatchSource{MatchPlay::Watched, replay_has_step, replay_step,
                       const_cast<Replay *>(&replay)};
}
