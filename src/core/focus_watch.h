// When the game asks the window system who has the keyboard focus, and what
// the answer means. Each question is a few round trips to the X server, so
// while the game's new window waits for a focus that may never come (nobody
// gives it one without a window manager) it asks only now and then; a
// change the window system reports is asked about at once.
#pragma once

#include "core/keyboard_focus.h"

// Between two questions while the focus is awaited.
const int focus_question_interval_ms = 100;

struct FocusWatch {
    // Since the game's own last switch its new window has not had the focus:
    // a window manager gives it a moment later, and until then only another
    // program's window taking the focus is a loss.
    bool awaiting = false;
    bool asked = false;  // since the switch
    long long asked_at_ms = 0;
};

// After a switch of the game's own between window and fullscreen.
void await_focus(FocusWatch &watch);

// Whether to ask now, at a look at now_ms (any clock that only goes on): at
// once when a loss was reported, or while awaiting when a gain was; while
// awaiting, also at the first look after the switch and then every
// focus_question_interval_ms. Noted as asked when it says yes.
bool focus_question_due(FocusWatch &watch, bool loss_seen, bool gain_seen, long long now_ms);

// The answer: whether the game lost the focus.
bool focus_lost_by(FocusWatch &watch, FocusHolder holder);
