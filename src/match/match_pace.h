// The pace of a match: one step per 60 Hz tick of the timer (tick_count,
// core/program_state.h). The tick count is read by one match at a time, the
// driver's (match/run_match.h) or the network match's: the timer adds to it,
// the match that plays lowers it by one per step and drops what is not to be
// caught up.
#pragma once

// Ticks that passed while the match stood still (its start, a lives message,
// a pause, a display switch) are not caught up.
void drop_pending_ticks();

bool step_due();

// After every step, a re-served one too: after a re-serve the count then
// stands at -1, so the next step comes two ticks later.
void step_taken();
