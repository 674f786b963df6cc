// One turn of a blocking call: every menu, screen and wait that waits for
// the player calls take_turn once per pass, and the turn alone does what
// every pass must: the keys that act anywhere (F11, Alt+Enter, M), the close
// button and quitting, the pause requests and the lost focus, the nap
// between two passes, and the duties callers have registered (a link's
// servicing while a network screen waits). A new screen is a loop of its own
// over take_turn, and looks at nothing of this itself.
#pragma once

const int quit_as_exit = 0;
const int quit_for_failure = 1;

// Set by the close button, or when the display is lost; never cleared.
// Every loop that sees it returns, up to the program's flow, which shuts the
// game down as Exit does.
bool quit_requested();

// The exit code the game ends with once it has quit.
int quit_exit_code();

// The close button's callback. Allegro calls it on another thread, so it
// only notes the request.
void on_close_button();

void request_quit(int exit_code);

// What a pass does with the keys that act anywhere.
enum class AnywhereKeys {
    Act,      // F11 and Alt+Enter switch the display, M the music
    Letters,  // the player types: they are letters and do nothing
};

// What a pass does with P and with the game's window losing the keyboard
// focus, both asking for a pause.
enum class Pauses {
    Dropped,  // outside a match: neither does anything
    Taken,    // in play: either pauses (pause_asked)
    Paused,   // a paused match: P goes on (pause_asked), a lost focus is nothing
};

struct Turn {
    AnywhereKeys keys;
    Pauses pauses;
    int passes;  // taken so far: every pass but the first naps first
    // What the last pass found.
    bool display_switched;  // which takes a moment that a match does not catch up
    bool pause_asked;
};

// A caller's turns, before its first pass.
Turn start_turns(AnywhereKeys keys = AnywhereKeys::Act, Pauses pauses = Pauses::Dropped);

// One pass: the nap (from the second pass on), then the keys that act
// anywhere, the pause requests and the registered duties. False when the
// player has quit: the caller returns at once.
bool take_turn(Turn &turn);

// A duty done at every pass of every turn, in the order added, from its
// adding to its removal (by the same function and context).
using TurnDuty = void (*)(void *context);
void add_turn_duty(TurnDuty duty, void *context);
void remove_turn_duty(TurnDuty duty, void *context);
