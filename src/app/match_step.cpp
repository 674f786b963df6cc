#include "app/match_step.h"

#include "engine/match_step.h"
#include "input/input.h"

StepResult match_step(MatchState &state, MatchMode mode)
{
    // The keys and pads count as they are held when the step runs: a press
    // that comes and goes between two steps moves nothing.
    poll_input();
    const PaddleInput input =
        steered_paddles(mode, held(Command::LeftPaddleUp), held(Command::LeftPaddleDown),
                        held(Command::RightPaddleUp), held(Command::RightPaddleDown));
    return advance_match(state, mode, input);
}
