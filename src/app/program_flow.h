// The spine of the program: start-up, the main-menu loop and shutdown.
#pragma once

#include "app/options.h"

// Brings up the library's services, the display the options and the
// settings ask for, the back buffer and the timer, shows the welcome picture,
// then starts the sound and the music while the picture waits for a key.
void start_up(const Options &options);

// Shows the main menu and runs what is chosen, for the rest of the process;
// Exit, or the player's wish to quit anywhere, ends in shut_down.
[[noreturn]] void main_menu_loop();

// Stops the music, releases the back buffer and ends the process with code 0
// (1 when the game had to quit for a failure, such as a lost display).
[[noreturn]] void shut_down();
