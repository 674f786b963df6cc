// What the commands that act anywhere do: Fullscreen (F11, Alt+Enter)
// switches between window and fullscreen, Music turns the music off and on,
// Pause pauses a match. The input layer (input/input.h) decides what was
// pressed; this acts on it, and remembers the music and the display in the
// settings file.
#pragma once

#include "core/settings.h"

#include <string>

// After install_input. settings: what the player chose before (read from
// the file, or the command line for this run); saved_settings: what the file
// holds, which a change made in the game updates and writes back.
void install_player_keys(const Settings &settings, const Settings &saved_settings);

// Acts on what was asked for since the last look: a switch of the display,
// the music, a lost display shown again. Every wait and the match loop call it
// at each look, on the main thread. True when the display was switched, which
// takes a moment that a match does not catch up.
bool handle_player_keys();

// Whether Pause was pressed since the last look. A match pauses on it (or on
// a lost focus, core/display.h) and goes on at the next; outside a match the
// waits drop both.
bool take_pause_key();
void drop_pause_requests();

// The keys that act anywhere are taken as acted on: on a screen where the
// player types, M, P and F11 are letters, not commands.
void skip_anywhere_presses();

// The host the player last chose to join, kept in the settings file with the
// music and the display.
std::string remembered_join_address();
void remember_join_address(const std::string &address);

// Whether the music is on (the player's M, --no-music or the settings file).
bool music_on();

// Whether a host asks its router to open the port (the settings file's
// open_port, --no-open-port).
bool port_opening_on();

// The meeting server for codes, "HOST[:PORT]" (the settings file's
// meet_server, --meet); empty: none.
std::string meeting_server();

// Whether a code is also looked for through the BitTorrent DHT (the settings
// file's dht, --no-dht), and its first nodes, "HOST:PORT,..." (dht_bootstrap,
// --dht-bootstrap); empty: the usual names.
bool dht_on();
std::string dht_bootstrap_names();

// What M does to the music itself; start-up points it at the music player.
using MusicSwitch = void (*)(bool on);
void set_music_switch(MusicSwitch what_m_does);
