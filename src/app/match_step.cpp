#include "app/match_step.h"

#include "engine/match_step.h"

#include <allegro.h>

StepResult match_step(MatchState &state, MatchMode mode)
{
    // The keys count as they are held when the step runs: a press that comes
    // and goes between two steps moves nothing.
    PaddleInput input = {key[KEY_UP] != 0, key[KEY_DOWN] != 0, key[KEY_W] != 0, key[KEY_S] != 0};
    return advance_match(state, mode, input);
}
