#include "app/options.h"

#include "bolvex_version.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>
#include <string>
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>
#endif

namespace {

const int largest_scale = 8;

const char *const usage =
    "Usage: bolvex [OPTION]...\n"
    "Two-paddle table tennis.\n"
    "\n"
    "  --fullscreen   play fullscreen at the desktop's size\n"
    "  --window       play in a window\n"
    "  --scale N      the window N times 640x480 (1 to 8; lowered to fit the desktop)\n"
    "  --no-music     start with the music off\n"
    "  --verbose      tell the display, and each change of music or pause, on stderr\n"
    "  --help         show this and stop\n"
    "  --version      show the version and stop\n"
    "\n"
    "Keys anywhere: F11 or Alt+Enter fullscreen or window, M music off or on,\n"
    "P pause a match. The music and fullscreen or window are remembered in\n"
#ifdef ALLEGRO_WINDOWS
    "%APPDATA%\\Bolvex\\settings.cfg.\n";
#else
    "$XDG_CONFIG_HOME/bolvex/settings.cfg (~/.config/bolvex/ when unset).\n";
#endif

bool read_scale(const char *text, int &scale)
{
    if (!text || std::strlen(text) != 1 || text[0] < '1' || text[0] > '0' + largest_scale)
        return false;
    scale = text[0] - '0';
    return true;
}

}  // namespace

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
        } else {
            problem = "unknown option: " + option;
            return OptionsVerdict::Misuse;
        }
    }
    return OptionsVerdict::Play;
}

int answer_without_playing(OptionsVerdict verdict, const std::string &problem)
{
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
