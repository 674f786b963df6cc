// How the 640x480 picture reaches the player: a window of a whole multiple
// of its size, or fullscreen at the desktop's own size (the monitor's mode is
// never changed) with the picture at the largest whole scale, centred on black.
// Every screen is still composed at 640x480 in 16 bits; only the copy to the
// display scales it.
#pragma once

struct BITMAP;

enum class DisplayKind { Window, Fullscreen };

// The largest whole scale, at most 8, of a window that leaves a tenth of the
// desktop free each way; 0 when not even 640x480 fits so.
int largest_window_scale(int desktop_width, int desktop_height);

// The largest whole scale of the picture on a screen of this size, at least 1.
int largest_picture_scale(int width, int height);

// The desktop's size; 640x480 when the system cannot tell.
void desktop_size(int &width, int &height);

// Sets the display. A window is scaled by window_scale; fullscreen takes the
// desktop's size. False, with allegro_error set, when no such mode can be set.
bool open_display(DisplayKind kind, int window_scale);

// From a window to fullscreen or back, the picture shown again at once. When
// the new mode cannot be set the old one is set again (Stayed), and the
// player is told on stderr; Lost when neither can be set, and there is no
// display.
enum class SwitchResult { Switched, Stayed, Lost };
SwitchResult switch_display();

DisplayKind display_kind();

// What the display shows, at 640x480: the back buffer last presented and
// anything written over it since (the lives message). It is shown again
// after every switch and whenever the system has lost the display's contents.
extern BITMAP *shown_picture;

// The back buffer becomes the shown picture, and goes to the display.
void present_back_buffer();

// The shown picture to the display, scaled.
void show_picture();

// Whether the system lost the display's contents (a switch back to the game
// on Windows) since last asked.
bool take_display_lost();

// Whether the game lost the keyboard focus since last asked, decided by who
// has it now (asked of the window system on this thread), not by when the
// loss was reported. A switch of the game's own between window and
// fullscreen does not count: until its new window has had the focus, only
// another program's window taking it is a loss, and the window system is
// asked at most every tenth of a second meanwhile (core/focus_watch.h).
bool take_focus_lost();
