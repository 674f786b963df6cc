// Who has the keyboard focus, as the window system says now. Asked on the
// main thread: Allegro's own focus callbacks run on its threads and tell only
// that something changed, not who has the focus afterwards.
#pragma once

enum class FocusHolder {
    Game,    // the game's window, or (fullscreen on X11) no window at all
    Nobody,  // no window: the keys go nowhere, yet no other program has them
    Other,   // another program's window
};

FocusHolder keyboard_focus_holder(bool fullscreen);

// Fullscreen on X11: the game's window takes the keyboard focus unless
// another program's window holds it, so that any later move of the focus is
// reported to the game. Elsewhere it does nothing.
void take_keyboard_focus();
