// The command line: how the player may start the game.
#pragma once

#include "core/settings.h"

#include <string>

enum class NetRole { None, Host, Guest };

struct Options {
    DisplayWish display = DisplayWish::Unsaid;  // --fullscreen or --window
    int scale = 0;                              // --scale N; 0: unsaid
    bool verbose = false;                       // --verbose
    bool no_music = false;                      // --no-music
    NetRole net_role = NetRole::None;           // --host [PORT] or --join HOST[:PORT]
    std::string net_host;                       // whom --join joins
    int net_port = 0;                           // 0: the default port
    std::string step_log;                       // --step-log FILE
    std::string replay;                         // --replay FILE
    bool no_open_port = false;                  // --no-open-port
    bool no_lan = false;                        // --no-lan
    std::string net_code;                       // --join CODE: the code, as on the wire
    std::string meet_server;                    // --meet HOST[:PORT]
    bool no_dht = false;                        // --no-dht
    std::string dht_bootstrap;                  // --dht-bootstrap HOST:PORT,...
};

enum class OptionsVerdict { Play, Help, Version, Misuse };

// Reads argv; on Misuse, problem says what was wrong. Any option the game
// does not take, a value it cannot use, or two options that cannot go
// together is a Misuse wherever it stands; only then do --help (before
// --version) and --version count.
OptionsVerdict read_options(int argc, char **argv, Options &options, std::string &problem);

// A launcher that starts the game in its data folder names, in this
// variable, the folder the player started it from.
constexpr const char *started_in_variable = "BOLVEX_STARTED_IN";

// A file named on the command line, as the player meant it: a relative name
// is taken from the folder the player started in (an absolute path, or
// nullptr when no launcher said), otherwise left as it is.
std::string file_as_typed(const std::string &file, const char *started_in);

// How the usage is laid out: in columns for a terminal's fixed-width font,
// or in short plain lines for a message box's proportional one (Windows,
// where the game has no console).
enum class UsageLayout { Terminal, Box };
std::string usage_text(UsageLayout layout);

// Tells the player (on stdout, or stderr for a misuse, and in a message box on
// Windows, where the game has no console) and gives the exit code: 0 for
// --help and --version, 2 for a misuse.
int answer_without_playing(OptionsVerdict verdict, const std::string &problem);

// A replay that cannot be watched: told in one line (and a message box on
// Windows); gives the exit code, 1.
int refuse_replay(const std::string &file, const std::string &problem);
