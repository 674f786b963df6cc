#include "app/options.h"

#include "bolvex_version.h"
#include "core/address.h"
#include "net/meet_code.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>
#endif

namespace {

// Has to stay a single digit, since read_scale accepts one character. The usage rows and the
// --scale message spell out the 8 themselves and must change with it.
const int largest_scale = 8;

// Each option with what it does, at length for a terminal and briefly for a
// message box.
struct OptionLine {
    const char *option;
    const char *what;
    const char *briefly;
};

const OptionLine option_lines[] = {
    {"--fullscreen", "play fullscreen at the desktop's size", "play fullscreen"},
    {"--window", "play in a window", "play in a window"},
    {"--scale N", "the window N times 640x480 (1 to 8; lowered to fit the desktop)",
     "the window N times 640x480 (1 to 8)"},
    {"--no-music", "start with the music off", "start with the music off"},
    {"--verbose", "tell the display, and each change of music or pause, on stderr",
     "tell what the game does on stderr"},
    {"--host [PORT]", "wait for a player to join a network match (port 7007)",
     "wait for a network player (port 7007)"},
    {"--join HOST[:PORT]", "join a network match a player hosts", "join a network match"},
    {"--join CODE", "join the host of a code (XXX-XXX) a meeting server gave",
     "join a network match by code"},
    {"--meet HOST[:PORT]", "meet by code through this meeting server (port 6262)",
     "the meeting server for codes"},
    {"--no-dht", "join and host by code without the BitTorrent DHT",
     "codes without the BitTorrent DHT"},
    {"--dht-bootstrap LIST", "the DHT's first nodes, HOST:PORT,... (not the usual ones)",
     "the DHT's first nodes"},
    {"--step-log FILE", "write each step of every match to FILE",
     "write each match's steps to FILE"},
    {"--replay FILE", "watch a saved match (P pauses, ESC leaves)", "watch a saved match"},
    {"--no-open-port", "host without asking the router to open the port",
     "host without asking the router for a port"},
    {"--no-lan", "look for no games on this network, and answer none",
     "no games on this network"},
    {"--help", "show this and stop", "show this"},
    {"--version", "show the version and stop", "show the version"},
};

#ifdef ALLEGRO_WINDOWS
const char *const settings_file_name = "%APPDATA%\\Bolvex\\settings.cfg";
const char *const replays_folder_name = "%APPDATA%\\Bolvex\\replays";
const char *const settings_file_note = "";
#else
const char *const settings_file_name = "$XDG_CONFIG_HOME/bolvex/settings.cfg";
const char *const replays_folder_name = "$XDG_CONFIG_HOME/bolvex/replays";
const char *const settings_file_note = "(~/.config/bolvex/ when unset)";
#endif

// Options that cannot go together: each row names an option and those it
// cannot go with. A new option that rules others out is one more row.
const int most_excluded = 4;
struct Clash {
    const char *option;
    const char *excludes[most_excluded];  // the rest nullptr
};

const Clash clashes[] = {
    {"--fullscreen", {"--window"}},
    {"--host", {"--join"}},
    {"--replay", {"--host", "--join", "--meet", "--dht-bootstrap"}},
    {"--no-dht", {"--dht-bootstrap"}},
};

// Where in the command line the option was first said, or -1.
int place_of(const std::vector<std::string> &said, const char *option)
{
    for (size_t i = 0; i < said.size(); i++)
        if (said[i] == option)
            return static_cast<int>(i);
    return -1;
}

bool said_option(const std::vector<std::string> &said, const char *option)
{
    return place_of(said, option) >= 0;
}

// Two options said that cannot go together, in the order the player gave
// them, as a line for the player; empty when none clash.
std::string first_clash(const std::vector<std::string> &said)
{
    for (const Clash &clash : clashes) {
        const int one = place_of(said, clash.option);
        for (const char *other : clash.excludes) {
            if (one < 0 || !other)
                break;
            const int two = place_of(said, other);
            if (two >= 0)
                return said[std::min(one, two)] + " cannot go with " + said[std::max(one, two)];
        }
    }
    return "";
}

// A row of the table for the usage: "--host and --join".
std::string clash_line(const Clash &clash)
{
    std::string line = clash.option;
    for (int i = 0; i < most_excluded && clash.excludes[i]; i++)
        line += std::string(i == 0 ? " and " : " or ") + clash.excludes[i];
    return line;
}

// The length test turns away 10 or 2x before the digit is looked at, and null stands for a missing
// value. On failure scale keeps what it had.
bool read_scale(const char *text, int &scale)
{
    if (!text || std::strlen(text) != 1 || text[0] < '1' || text[0] > '0' + largest_scale)
        return false;
    scale = text[0] - '0';
    return true;
}

}  // namespace

std::string usage_text(UsageLayout layout)
{
    std::string text;
    char line[256];
    if (layout == UsageLayout::Terminal) {
        text = "Usage: bolvex [OPTION]...\nTwo-paddle table tennis.\n\n";
        for (const OptionLine &o : option_lines) {
            std::snprintf(line, sizeof line, "  %-20s %s\n", o.option, o.what);
            text += line;
        }
        text += "\nOptions that cannot go together:\n";
        for (const Clash &clash : clashes)
            text += "  " + clash_line(clash) + "\n";
        text += "\nKeys anywhere: F11 or Alt+Enter fullscreen or window, M music off or on,\n"
                "P pause a match. Gamepads: stick or D-pad, A chooses, Start pauses,\n"
                "Back held leaves a match. The music and fullscreen or window are\n"
                "remembered in ";
        text += settings_file_name;
        text += *settings_file_note ? std::string(" ") + settings_file_note : "";
        text += ",\nwhich also takes keys of your own (key_pause = P, ...; see the manual).\n"
                "The last 20 matches are saved as replays in\n";
        return text + replays_folder_name + "/ (watch one with --replay FILE).\n";
    }
    // A message box sets its text in a proportional font and wraps long
    // lines: short lines, nothing lined up by spaces.
    text = "Usage: bolvex [OPTION]...\nTwo-paddle table tennis.\n\n";
    for (const OptionLine &o : option_lines) {
        std::snprintf(line, sizeof line, "%s: %s\n", o.option, o.briefly);
        text += line;
    }
    text += "\nOptions that cannot go together:\n";
    for (const Clash &clash : clashes)
        text += clash_line(clash) + "\n";
    text += "\nKeys anywhere:\n"
            "F11 or Alt+Enter: fullscreen or window\n"
            "M: music off or on\n"
            "P: pause a match\n"
            "\nGamepads:\n"
            "stick or D-pad: move\n"
            "A: choose, Start: pause\n"
            "Back held: leave a match\n"
            "\nThe music and fullscreen or window are kept in\n";
    text += settings_file_name;
    text += *settings_file_note ? std::string("\n") + settings_file_note : "";
    text += ",\nwhich also takes keys of your own\n(key_pause = P: see README.txt).\n"
            "\nThe last 20 matches are saved\nas replays in\n";
    return text + replays_folder_name + "\n(watch one with --replay FILE).\n";
}

OptionsVerdict read_options(int argc, char **argv, Options &options, std::string &problem)
{
    // Every option is read before any is acted on, so that a bad one is
    // refused wherever it stands, --help and --version included.
    std::vector<std::string> said;
    for (int i = 1; i < argc; i++) {
        const std::string option = argv[i];
        said.push_back(option);
        if (option == "--help" || option == "--version") {
            // acted on below, once the rest is known to be good
        } else if (option == "--fullscreen") {
            options.display = DisplayWish::Fullscreen;
        } else if (option == "--window") {
            options.display = DisplayWish::Window;
        } else if (option == "--scale") {
            if (!read_scale(i + 1 < argc ? argv[i + 1] : nullptr, options.scale)) {
                problem = "--scale takes a whole number from 1 to 8";
                return OptionsVerdict::Misuse;
            }
            i++;
        } else if (option == "--verbose") {
            options.verbose = true;
        } else if (option == "--no-music") {
            options.no_music = true;
        } else if (option == "--host") {
            options.net_role = NetRole::Host;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                if (!read_port(argv[i + 1], options.net_port)) {
                    problem = "--host takes a port number from 1 to 65535";
                    return OptionsVerdict::Misuse;
                }
                i++;
            }
        } else if (option == "--join") {
            options.net_role = NetRole::Guest;
            if (i + 1 >= argc || !read_host_address(argv[i + 1], options.net_host, options.net_port)) {
                problem = "--join takes a host name or address, and a port after a colon, "
                          "or a code";
                return OptionsVerdict::Misuse;
            }
            // A code's form is a code first, always (a host named so: with a
            // dot at its end).
            if (!read_meet_code(argv[i + 1], options.net_code))
                options.net_code.clear();
            i++;
        } else if (option == "--meet") {
            std::string host;
            int port = 0;
            if (i + 1 >= argc || !read_host_address(argv[i + 1], host, port)) {
                problem = "--meet takes a host name or address, and a port after a colon";
                return OptionsVerdict::Misuse;
            }
            options.meet_server = argv[++i];
        } else if (option == "--no-open-port") {
            options.no_open_port = true;
        } else if (option == "--no-lan") {
            options.no_lan = true;
        } else if (option == "--no-dht") {
            options.no_dht = true;
        } else if (option == "--dht-bootstrap") {
            if (i + 1 >= argc || !read_dht_bootstrap_list(argv[i + 1])) {
                problem = "--dht-bootstrap takes HOST:PORT,... (at most 8)";
                return OptionsVerdict::Misuse;
            }
            options.dht_bootstrap = argv[++i];
        } else if (option == "--step-log") {
            // A name that starts with a dash is taken for a forgotten file
            // name before the next option (./-name still names such a file).
            if (i + 1 >= argc || !*argv[i + 1] || argv[i + 1][0] == '-') {
                problem = "--step-log takes a file name";
                return OptionsVerdict::Misuse;
            }
            options.step_log = file_as_typed(argv[++i], std::getenv(started_in_variable));
        } else if (option == "--replay") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                problem = "--replay takes a replay file";
                return OptionsVerdict::Misuse;
            }
            options.replay = file_as_typed(argv[++i], std::getenv(started_in_variable));
        } else {
            problem = "unknown option: " + option;
            return OptionsVerdict::Misuse;
        }
    }
    problem = first_clash(said);
    if (!problem.empty())
        return OptionsVerdict::Misuse;
    if (said_option(said, "--help"))
        return OptionsVerdict::Help;
    if (said_option(said, "--version"))
        return OptionsVerdict::Version;
    return OptionsVerdict::Play;
}

std::string file_as_typed(const std::string &file, const char *started_in)
{
    if (!started_in || started_in[0] != '/' || file.empty() || file[0] == '/')
        return file;
    std::string folder = started_in;
    if (folder.back() != '/')
        folder += '/';
    return folder + file;
}

// Meant for every verdict but Play, which has no text of its own and would get the misuse wording
// with code 0.
int answer_without_playing(OptionsVerdict verdict, const std::string &problem)
{
#ifdef ALLEGRO_WINDOWS
    const std::string usage = usage_text(UsageLayout::Box);
#else
    const std::string usage = usage_text(UsageLayout::Terminal);
#endif
    std::string text;
    if (verdict == OptionsVerdict::Version)
        text = std::string("Bolvex ") + BOLVEX_VERSION + "\n";
    else if (verdict == OptionsVerdict::Help)
        text = usage;
    else
        text = "bolvex: " + problem + "\n" + usage;
    std::FILE *out = verdict == OptionsVerdict::Misuse ? stderr : stdout;
    std::fputs(text.c_str(), out);
    // The message box holds the program until it is closed, so the text is pushed out first.
    std::fflush(out);
#ifdef ALLEGRO_WINDOWS
    MessageBoxA(nullptr, text.c_str(), "Bolvex",
                verdict == OptionsVerdict::Misuse ? MB_OK | MB_ICONWARNING : MB_OK);
#endif
    return verdict == OptionsVerdict::Misuse ? 2 : 0;
}

int refuse_replay(const std::string &file, const std::string &problem)
{
    const std::string text = "bolvex: cannot watch " + file + ": " + problem + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
#ifdef ALLEGRO_WINDOWS
    MessageBoxA(nullptr, text.c_str(), "Bolvex", MB_OK | MB_ICONWARNING);
#endif
    return 1;
}
