#include "app/options.h"

#include "bolvex_version.h"
#include "core/address.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>
#include <string>
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>
#endif

namespace {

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
    {"--step-log FILE", "write each step of a network match to FILE",
     "write a network match's steps to FILE"},
    {"--no-open-port", "host without asking the router to open the port",
     "host without asking the router for a port"},
    {"--help", "show this and stop", "show this"},
    {"--version", "show the version and stop", "show the version"},
};

#ifdef ALLEGRO_WINDOWS
const char *const settings_file_name = "%APPDATA%\\Bolvex\\settings.cfg";
const char *const settings_file_note = "";
#else
const char *const settings_file_name = "$XDG_CONFIG_HOME/bolvex/settings.cfg";
const char *const settings_file_note = "(~/.config/bolvex/ when unset)";
#endif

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
            std::snprintf(line, sizeof line, "  %-19s %s\n", o.option, o.what);
            text += line;
        }
        text += "\nKeys anywhere: F11 or Alt+Enter fullscreen or window, M music off or on,\n"
                "P pause a match. Gamepads: stick or D-pad, A chooses, Start pauses,\n"
                "Back held leaves a match. The music and fullscreen or window are\n"
                "remembered in ";
        text += settings_file_name;
        text += *settings_file_note ? std::string(" ") + settings_file_note : "";
        return text + ",\nwhich also takes keys of your own (key_pause = P, ...; see the manual).\n";
    }
    // A message box sets its text in a proportional font and wraps long
    // lines: short lines, nothing lined up by spaces.
    text = "Usage: bolvex [OPTION]...\nTwo-paddle table tennis.\n\n";
    for (const OptionLine &o : option_lines) {
        std::snprintf(line, sizeof line, "%s: %s\n", o.option, o.briefly);
        text += line;
    }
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
    return text + ",\nwhich also takes keys of your own\n(key_pause = P: see README.txt).\n";
}

OptionsVerdict read_options(int argc, char **argv, Options &options, std::string &problem)
{
    for (int i = 1; i < argc; i++) {
        const std::string option = argv[i];
        if (option == "--help")
            return OptionsVerdict::Help;
        if (option == "--version")
            return OptionsVerdict::Version;
        if (option == "--fullscreen") {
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
                problem = "--join takes a host name or address, and a port after a colon";
                return OptionsVerdict::Misuse;
            }
            i++;
        } else if (option == "--no-open-port") {
            options.no_open_port = true;
        } else if (option == "--step-log") {
            if (i + 1 >= argc || !*argv[i + 1]) {
                problem = "--step-log takes a file name";
                return OptionsVerdict::Misuse;
            }
            options.step_log = argv[++i];
        } else {
            problem = "unknown option: " + option;
            return OptionsVerdict::Misuse;
        }
    }
    return OptionsVerdict::Play;
}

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
    std::fflush(out);
#ifdef ALLEGRO_WINDOWS
    MessageBoxA(nullptr, text.c_str(), "Bolvex",
                verdict == OptionsVerdict::Misuse ? MB_OK | MB_ICONWARNING : MB_OK);
#endif
    return verdict == OptionsVerdict::Misuse ? 2 : 0;
}
