// The game's waits for the player. Each also watches for the player's wish
// to quit (the window's close button): it then returns at once, and every
// loop that called it checks quit_requested() and returns too, up to the
// program's flow, which shuts the game down as Exit does.
#pragma once

// Set by the close button; never cleared.
bool quit_requested();

// The close button's callback. Allegro calls it on another thread, so it
// only notes the request.
void request_quit();

// readkey(), taken once a key is waiting; 0 when the player quits instead.
int read_key();

// Until ENTER is held down; the key buffer is not looked at.
void wait_for_enter_held();
