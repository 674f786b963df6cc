// The game's waits for the player. Each sleeps between its looks at the keys,
// acts on the keys that work anywhere (core/player_keys.h) at each look, and
// watches for the player's wish to quit (the window's close button): it then
// returns at once, and every loop that called it checks quit_requested() and
// returns too, up to the program's flow, which shuts the game down as Exit does.
#pragma once

const int quit_as_exit = 0;
const int quit_for_failure = 1;

// Set by the close button, or when the display is lost; never cleared.
bool quit_requested();

// The exit code the game ends with once it has quit.
int quit_exit_code();

// The close button's callback. Allegro calls it on another thread, so it
// only notes the request.
void on_close_button();

void request_quit(int exit_code);

// readkey(), taken once a key is waiting; 0 when the player quits instead.
int read_key();

// Until ENTER is held down; the key buffer is not looked at.
void wait_for_enter_held();

// A paused match: until P is pressed again (true) or ESC is held or the
// player quits (false).
bool wait_while_paused();
