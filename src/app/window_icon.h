// The game's window as the desktop sees it: its icon, and on X11 the
// properties that window managers, docks and task bars read.
#pragma once

// Before allegro_init: Allegro gives the X11 window its icon when it makes
// it. On Windows the icon is the program's resource named allegro_icon,
// which Allegro's window class loads itself.
void set_window_icon();

// After allegro_init, on X11: the icon in the _NET_WM_ICON property (Allegro
// only sets the old pixmap hint, which today's docks ignore), and the
// process's id with the machine it runs on (_NET_WM_PID, WM_CLIENT_MACHINE),
// by which a desktop tells a window that hangs and can end its program.
void describe_window_to_desktop();
