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
// kept as written; the input layer (input/bindings.h) reads what it says.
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
};

// Whether a setting's name is one of a binding: it starts with "key_" or "pad_".
bool is_binding_name(const std::string &name);

// Where the file is, from the environment; empty when there is no home for it.
std::string settings_path();

// What a settings file says. Anything it says that is not a known key with a
// valid value is left out, and problem then tells the player in one line why
// (a damaged file, a folder or FIFO in its place, a file too big or
// unreadable). A missing file means the defaults and no problem.
Settings read_settings(const std::string &path, std::string &problem);

// Writes the music, display, join, open_port and meet_server lines over the file's, keeping every other
// line the game understands (the player's bindings, comments) as it stands,
// so that a change made in the game touches its own line only; lines the
// game does not understand are left out, and a file that is no settings file
// at all is written anew. Writes a new file beside the old one and renames it
// over it, making the folder first, so that a crash or a full disk never
// leaves a broken file. False with problem set when it cannot.
bool write_settings(const std::string &path, const Settings &settings, std::string &problem);

// The largest file read; no file the game writes comes near it.
const long largest_settings_file = 64 * 1024;
