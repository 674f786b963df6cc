#include "core/focus_watch.h"

void await_focus(FocusWatch &watch)
{
    watch.awaiting = true;
    watch.asked = false;
}

bool focus_question_due(FocusWatch &watch, bool loss_seen, bool gain_seen, long long now_ms)
{
    bool due = loss_seen;
    if (watch.awaiting)
        due = due || gain_seen || !watch.asked ||
              now_ms - watch.asked_at_ms >= focus_question_interval_ms;
    if (due) {
        watch.asked = true;
        watch.asked_at_ms = now_ms;
    }
    return due;
}

bool focus_lost_by(FocusWatch &watch, FocusHolder holder)
{
    switch (holder) {
    case FocusHolder::Game:
        watch.awaiting = false;
        return false;
    case FocusHolder::Other:
        watch.awaiting = false;
        return true;
    case FocusHolder::Nobody:
        break;
    }
    // The game had the focus and now no window has it.
    return !watch.awaiting;
}
