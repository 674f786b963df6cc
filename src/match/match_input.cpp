#include "match/match_input.h"

#include "input/input.h"

namespace {

unsigned go_on_presses_seen = 0;

}  // namespace

bool take_go_on()
{
    const unsigned pressed = presses(Command::Choose);
    const bool since = pressed != go_on_presses_seen;
    go_on_presses_seen = pressed;
    return since || held(Command::Choose);
}

StepInputs sample_match_inputs(MatchMode mode)
{
    poll_input();
    StepInputs inputs =
        steered_paddles(mode, held(Command::LeftPaddleUp), held(Command::LeftPaddleDown),
                        held(Command::RightPaddleUp), held(Command::RightPaddleDown));
    inputs.left.go_on = inputs.right.go_on = take_go_on();
    return inputs;
}
