// The keyboard as commands: Allegro's keyboard callbacks see every press and
// release, decide which of them the player meant (a held key acts once, X's
// split auto-repeat, Alt+Enter never an ENTER) and keep the keys that act
// anywhere out of the key buffer.
#pragma once

#include "input/bindings.h"

// After install_keyboard.
void install_keyboard_commands(const Bindings &bindings);

// While the player types (a host name, an address, a code), a key that acts
// anywhere and types a character (M, P) reaches the key buffer as that
// character; its press is still counted, and the typing screen skips it.
void let_keys_type(bool on);

// Presses of the keys that act anywhere (Pause, Music, Fullscreen) so far;
// Fullscreen counts once its key is let go of (a switch moves the keyboard
// focus, and a key let go of meanwhile would never be seen released), and
// also for Alt+Enter.
unsigned keyboard_presses(Command command);

// Whether a key of the command is held down now. For Choose, never the ENTER
// of an Alt+Enter, also with Alt held since before a switch of display.
bool keyboard_held(Command command);

// Presses of the Choose keys so far (never an Alt+Enter's ENTER).
unsigned keyboard_choose_presses();

// The keyboard focus went away and came back: Allegro lets go of every key
// as the focus goes and does not see which are still down when it comes
// back, so the game asks the system whether Alt is.
void note_focus_lost();
void note_focus_back();
