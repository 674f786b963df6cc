// The spine of the program: start-up, the main-menu loop and shutdown.
#pragma once

// Brings up the library's services, the back buffer, the timer and the
// music, then shows the welcome picture until a key is pressed.
void start_up();

// Shows the main menu and runs what is chosen, for the rest of the process;
// Exit, or the player's wish to quit anywhere, ends in shut_down.
[[noreturn]] void main_menu_loop();

// Stops the music, releases the back buffer and ends the process with code 0.
[[noreturn]] void shut_down();
