// The settings this run plays with, from the settings file or the command
// line, and what the player changes in the game (the music, the display, the
// host last joined), written back to the file.
#pragma once

#include "core/settings.h"

#include <string>

// At start-up. settings: what the player chose before (read from the file,
// or the command line for this run); saved_settings: what the file holds,
// which a change made in the game updates and writes back.
void keep_run_settings(const Settings &settings, const Settings &saved_settings);

// Whether the music is on (the player's M, --no-music or the settings file).
bool music_on();
// The player turned it off or on: for this run, and in the file.
void remember_music(bool on);

// The display the player switched to, in the file.
void remember_display(DisplayWish display);

// The host the player last chose to join, kept in the file.
std::string remembered_join_address();
void remember_join_address(const std::string &address);

// Whether a host asks its router to open the port (the settings file's
// open_port, --no-open-port).
bool port_opening_on();

// Whether games on the same network are looked for and answered (the
// settings file's lan, --no-lan).
bool lan_on();

// The meeting server for codes, "HOST[:PORT]" (the settings file's
// meet_server, --meet); empty: none.
std::string meeting_server();

// Whether a code is also looked for through the BitTorrent DHT (the settings
// file's dht, --no-dht), and its first nodes, "HOST:PORT,..." (dht_bootstrap,
// --dht-bootstrap); empty: the usual names.
bool dht_on();
std::string dht_bootstrap_names();
