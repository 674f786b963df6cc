// The game's icon on its window.
#pragma once

// Before allegro_init: Allegro gives the X11 window its icon when it makes
// it. On Windows the icon is the program's resource named allegro_icon,
// which Allegro's window class loads itself.
void set_window_icon();
