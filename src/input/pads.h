// Gamepads through Allegro's joystick driver: the first two, each with a
// stick and a D-pad for up and down, a button that chooses, one that leaves
// a match (held) and one that pauses (input/bindings.h).
#pragma once

#include "input/bindings.h"

// AnyButton: a button that is none of the three bound ones.
enum class PadIntent { Up, Down, Choose, Back, Pause, AnyButton };
const int pad_intent_count = static_cast<int>(PadIntent::AnyButton) + 1;
const int pads_used = 2;

// After install_keyboard; with no pad the game is as it would be without.
void install_pads(const Bindings &bindings);

// Looks for pads plugged in since (the main menu calls it): Allegro reads
// its pads once, when its joystick driver starts, so the driver is started
// again when fewer pads than the game uses are there, or one went away.
void look_for_new_pads();

// Reads the pads: before each step of a match and at each look of a wait.
// A pad that went away lets go of everything at once (Allegro would keep
// its last state, a direction held for ever).
void poll_pads();

// Whether the pad (0 or 1) holds the intent now.
bool pad_held(int pad, PadIntent intent);
bool any_pad_held(PadIntent intent);

// Presses of the intent on any pad so far.
unsigned pad_presses(PadIntent intent);

// The oldest press not yet taken, from any pad, for the menus and screens.
bool take_pad_press(PadIntent &intent);
void forget_pad_presses();
