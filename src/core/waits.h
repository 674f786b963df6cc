// The game's waits for the player, each a loop over the turn (core/turn.h):
// each pass does the turn's duties, then looks at the keys and the pads.
// When the player quits instead, a wait returns at once, and every loop that
// called it checks quit_requested() and returns too.
#pragma once

#include "core/turn.h"
#include "input/pads.h"

// readkey(), taken once a key is waiting; 0 when the player quits instead.
int read_key();

// What a menu or a screen reads next: a key from the key buffer (its
// readkey() value), or a pad's press. Keys waiting in the buffer come first.
struct Press {
    bool quit;      // the player quit instead
    int key_value;  // readkey()'s, or 0 for a pad's press
    PadIntent pad;  // for a pad's press
};
Press read_press();

// The same for a screen where the player types: M, P and F11 there are
// letters (F11 does nothing), not commands.
Press read_typed_press();

// Until a key or a pad's button (not a stick) is pressed: the "any key" of
// the welcome, credits and help screens. True when it was a key, which is
// then taken from the key buffer.
bool wait_for_any_press();

// Until Choose is held down (ENTER, never as part of Alt+Enter; or a pad's
// button). The key buffer is not looked at. Which answered:
enum class Answer { Keyboard, Pad, Quit };
Answer wait_for_enter_held();

// A paused match: until Pause is pressed again (true) or the match is left
// (ESC or a pad's back button held) or the player quits (false).
bool wait_while_paused();
