// What the game remembers from one run to the next: the music on or off,
// fullscreen or a window, and the keys and pad buttons the player chose. Kept in a small text file of the player's:
//   $XDG_CONFIG_HOME/bolvex/settings.cfg (~/.config/bolvex/ when unset) on Linux,
//   %APPDATA%\Bolvex\settings.cfg on Windows.
// The game never writes next to itself or into its data folder.
#pragma once

#include <string>
#include <vector>

enum class DisplayWish { Unsaid, Window, Fullscreen };

// A line "key_NAME = ..." or "pad_NAME = ...": a binding of the player's,
// its name in small letters and its value as written; the input layer
// (input/bindings.h) reads what it says.
struct BindingLine {
    std::string name;
    std::string value;
};

struct Settings {
    bool music = true;
    DisplayWish display = DisplayWish::Unsaid;  // unsaid: as the desktop suits
    std::vector<BindingLine> bindings;
    std::string join;  // the host the player last joined, "HOST[:PORT]"; empty: none yet
    bool open_port = true;  // a host asks its router to forward the port ("open_port = off")
    std::string meet_server;  // the meeting server, "HOST[:PORT]"; empty: none (the default)
    bool dht = true;          // joining by code through the BitTorrent DHT ("dht = off")
    std::string dht_bootstrap;  // its first nodes, "HOST:PORT,..."; empty: the usual names
    // Games on the same network looked for and answered ("lan = off"): the
    // player's own line, which the game reads and never writes.
    bool lan = true;
};

// Whether text is a list HOST:PORT,... (spaces around the commas allowed), at
// most eight of them: what dht_bootstrap and --dht-bootstrap take.
bool read_dht_bootstrap_list(const std::string &text);

// Whether a setting's name is one of a binding: it starts with "key_" or "pad_".
bool is_binding_name(const std::string &name);

// Where the file is, from the environment; empty when there is no home for it.
std::string settings_path();

// What a settings file says; names are read in any case ("Music" is
// "music"). Anything it says that is not a known name with a valid value is
// left out, and problem then tells the player in one line why (a damaged
// file, naming the lines not understood; a folder or FIFO in its place, a
// file too big or unreadable). A missing file means the defaults and no
// problem.
Settings read_settings(const std::string &path, std::string &problem);

// Writes what settings says where it differs from the file: each of the music,
// display, join, open_port, meet_server, dht and dht_bootstrap lines that says something else
// is changed in its place (the last line of its name, which is the one read),
// or added at the end, or taken away when there is nothing to say; a damaged
// line of one of these names is put right. Every other line stays byte for
// byte, the player's bindings, comments and lines the game does not
// understand alike; a file that is no settings file at all is written anew.
// Writes a new file beside the old one and renames it over it, making the
// folder first, so that a crash or a full disk never leaves a broken file.
// False with problem set when it cannot.
bool write_settings(const std::string &path, const Settings &settings, std::string &problem);

// Makes the folder a file of the settings folder goes in (and those above
// it); false when it cannot.
bool make_folder_for(const std::string &path);

// The largest file read; no file the game writes comes near it.
const long largest_settings_file = 64 * 1024;
