// What the commands that act anywhere do: Fullscreen (F11, Alt+Enter)
// switches between window and fullscreen, Music turns the music off and on,
// Pause pauses a match. The input layer (input/input.h) decides what was
// pressed; this acts on it, and remembers the music and the display in the
// settings file (core/run_settings.h). The turn (core/turn.h) calls it.
#pragma once

// After install_input and keep_run_settings: presses made before are none
// of these commands'.
void install_player_keys();

// Acts on what was asked for since the last look: a switch of the display,
// the music, a lost display shown again. The turn and the match loops call
// it at each look, on the main thread. True when the display was switched,
// which takes a moment that a match does not catch up.
bool handle_player_keys();

// Whether Pause was pressed since the last look. A match pauses on it (or on
// a lost focus, core/display.h) and goes on at the next; outside a match the
// waits drop both.
bool take_pause_key();
void drop_pause_requests();

// The keys that act anywhere are taken as acted on: on a screen where the
// player types, M, P and F11 are letters, not commands.
void skip_anywhere_presses();

// What M does to the music itself; start-up points it at the music player.
using MusicSwitch = void (*)(bool on);
void set_music_switch(MusicSwitch what_m_does);
