// The game's waits for the player. Each also watches the window's close
// button, which ends the game as Exit does.
#pragma once

// The close button's callback. Allegro calls it on another thread, so it
// only raises a flag that the waits act on.
void on_close_button();

// Ends the game through shut_down when the close button was pressed.
void leave_if_closed();

// readkey(), taken once a key is waiting.
int read_key();

// Spins until ENTER is held down; the key buffer is not looked at.
void wait_for_enter_held();
