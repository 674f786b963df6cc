// The keys that act anywhere in the game, all handled here: F11 and
// Alt+Enter switch between window and fullscreen (once let go of), M turns
// the music off and on, P pauses a match. None of them ever reaches a menu or
// a screen as a key press, and each press acts once, however long it is held.
#pragma once

#include "core/settings.h"

// After install_keyboard. settings: what the player chose before (read from
// the file, or the command line for this run); saved_settings: what the file
// holds, which a change made in the game updates and writes back.
void install_player_keys(const Settings &settings, const Settings &saved_settings);

// Acts on what was asked for since the last look: a switch of the display,
// the music, a lost display shown again. Every wait and the match loop call it
// at each look, on the main thread. True when the display was switched, which
// takes a moment that a match does not catch up.
bool handle_player_keys();

// Whether P was pressed since the last look. A match pauses on it (or on a
// lost focus, core/display.h) and goes on at the next; outside a match the
// waits drop both.
bool take_pause_key();
void drop_pause_requests();

// ENTER held down now, or pressed since count was taken with enter_presses();
// never the ENTER of an Alt+Enter.
bool enter_pressed_since(unsigned count);
unsigned enter_presses();

// Whether the music is on (the player's M, --no-music or the settings file).
bool music_on();

// What M does to the music itself; start-up points it at the music player.
using MusicSwitch = void (*)(bool on);
void set_music_switch(MusicSwitch what_m_does);

// From Allegro's display switch callback (core/display.cpp): the keyboard
// focus lost.
void note_focus_lost();
