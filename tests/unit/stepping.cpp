#include "stepping.h"

MatchRecord record_in_play(MatchMode mode, const MatchState &state, const MatchState &previous)
{
    MatchRecord match;
    match.step = 0;
    match.mode = mode;
    match.state = state;
    match.previous = previous;
    draw_from_library(match.random);
    match.phase = MatchPhase::Playing;
    match.missed = Left;
    return match;
}

StepResult step(MatchRecord &match, const StepInput &left, const StepInput &right)
{
    StepSounds sounds = {};
    const StepResult result = step_match(match, left, right, sounds);
    report_effects(sounds);
    return result;
}

StepResult step(MatchRecord &match, const StepInputs &inputs)
{
    return step(match, inputs.left, inputs.right);
}
