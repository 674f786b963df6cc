#include "match/match_pace.h"

#include "core/program_state.h"

void drop_pending_ticks()
{
    tick_count.store(0);
}

bool step_due()
{
    return tick_count.load() > 0;
}

void step_taken()
{
    tick_count.fetch_sub(1);
}
