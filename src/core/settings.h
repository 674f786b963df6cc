// What the game remembers from one run to the next: the music on or off, and
// fullscreen or a window. Kept in a small text file of the player's:
//   $XDG_CONFIG_HOME/bolvex/settings.cfg (~/.config/bolvex/ when unset) on Linux,
//   %APPDATA%\Bolvex\settings.cfg on Windows.
// The game never writes next to itself or into its data folder.
#pragma once

#include <string>

enum class DisplayWish { Unsaid, Window, Fullscreen };

struct Settings {
    bool music = true;
    DisplayWish display = DisplayWish::Unsaid;  // unsaid: as the desktop suits
};

// Where the file is, from the environment; empty when there is no home for it.
std::string settings_path();

// What a settings file says. Anything it says that is not a known key with a
// valid value is left out, and problem then tells the player in one line why
// (a damaged file, a folder or FIFO in its place, a file too big or
// unreadable). A missing file means the defaults and no problem.
Settings read_settings(const std::string &path, std::string &problem);

// Writes a new file beside the old one and renames it over it, making the
// folder first, so that a crash or a full disk never leaves a broken file.
// False with problem set when it cannot.
bool write_settings(const std::string &path, const Settings &settings, std::string &problem);

// The largest file read; no file the game writes comes near it.
const long largest_settings_file = 64 * 1024;
