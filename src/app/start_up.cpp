#include "app/program_flow.h"

#include "app/alsa_messages.h"
#include "app/window_icon.h"
#include "bolvex_version.h"
#include "core/display.h"
#include "core/player_keys.h"
#include "core/run_settings.h"
#include "input/input.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/waits.h"
#include "engine/effect.h"
#include "present/asset_files.h"
#include "present/effects.h"
#include "present/music.h"
#include "present/picture_file.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>
#endif
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>
#endif

namespace {

const int music_volume = 215;
const int effects_volume = 255;
const int ticks_per_second = 60;

// The game cannot go on without a display, a keyboard, a timer or its
// welcome picture: it says what is missing on stderr and, once the library
// is up to show one, in a message box, then ends with code 1.
[[noreturn]] void stop_with(const char *message, bool in_a_box)
{
    std::fputs(message, stderr);
    if (in_a_box) {
        // The box takes its answer from the system, not from the keyboard
        // driver: let the driver go first, before any key is expected. Left
        // to the exit, after the box, it meets the key that closed the box or
        // the next one: Allegro's Windows driver then takes the keyboard back
        // while it is being freed (a crash), and a key arriving under Wine
        // while DirectInput lets the keyboard go hangs the program.
        remove_keyboard();
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        allegro_message("%s", message);
    }
    std::exit(1);
}

[[noreturn]] void fail_start_up(const char *what)
{
    char message[1024];
    std::snprintf(message, sizeof message, "Bolvex cannot start: %s\n", what);
    stop_with(message, true);
}

// Before the library runs there is no box to show it in.
[[noreturn]] void fail_before_library(const char *what)
{
    char message[1024];
    std::snprintf(message, sizeof message, "Bolvex cannot start: %s\n", what);
    stop_with(message, false);
}

// A library call that failed: Allegro's own words for it are added.
[[noreturn]] void fail_library_call(const char *what)
{
    if (!allegro_error[0])
        fail_start_up(what);
    char message[1024];
    std::snprintf(message, sizeof message, "Bolvex cannot start: %s (%s)\n", what,
                  allegro_error);
    stop_with(message, true);
}

// The game reads its pictures, sounds and music from the folders beside it.
// On Linux the launcher starts it there; on Windows a shortcut's "Start in"
// or a command prompt may start it anywhere, so it goes to its own folder.
// (Allegro's get_executable_name passes the path through plain ASCII, which
// would lose a folder named in any other letters: Windows' own call keeps them.)
void go_to_the_game_folder()
{
#ifdef ALLEGRO_WINDOWS
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return;  // left where it was started: a missing picture then says where it looked
    for (DWORD at = length; at > 0; at--) {
        if (path[at - 1] == L'\\' || path[at - 1] == L'/') {
            path[at] = L'\0';  // the separator kept: a drive's root needs it
            SetCurrentDirectoryW(path);
            return;
        }
    }
#endif
}

// The settings file, with the command line's wishes on top for this run only.
Settings settings_for_this_run(const Options &options, Settings &saved)
{
    std::string path = settings_path(), problem;
    saved = read_settings(path, problem);
    if (!problem.empty())
        std::fprintf(stderr, "bolvex: the settings in %s are not all used: %s\n", path.c_str(),
                     problem.c_str());
    Settings settings = saved;
    if (options.no_music)
        settings.music = false;
    if (options.no_open_port)
        settings.open_port = false;
    if (options.no_lan)
        settings.lan = false;
    if (!options.meet_server.empty())
        settings.meet_server = options.meet_server;
    if (options.no_dht)
        settings.dht = false;
    if (!options.dht_bootstrap.empty())
        settings.dht_bootstrap = options.dht_bootstrap;
    if (options.display != DisplayWish::Unsaid)
        settings.display = options.display;
    else if (options.scale)
        settings.display = DisplayWish::Window;  // a scale is the window's
    return settings;
}

// A window of the largest whole scale that leaves room on the desktop, unless
// the player wants fullscreen; fullscreen too when not even 640x480 fits.
void open_first_display(const Options &options, const Settings &settings)
{
    int width, height;
    desktop_size(width, height);
    const int fits = largest_window_scale(width, height);
    int scale = options.scale ? options.scale : std::max(fits, 1);
    if (scale > std::max(fits, 1)) {
        scale = std::max(fits, 1);
        std::fprintf(stderr, "bolvex: a window %d times 640x480 does not fit the %dx%d desktop; "
                             "it is %d times\n", options.scale, width, height, scale);
    }
    DisplayKind kind = DisplayKind::Fullscreen;
    if (settings.display == DisplayWish::Window ||
        (settings.display == DisplayWish::Unsaid && fits > 0))
        kind = DisplayKind::Window;
    if (open_display(kind, scale))
        return;
    DisplayKind other =
        kind == DisplayKind::Window ? DisplayKind::Fullscreen : DisplayKind::Window;
    std::fprintf(stderr, "bolvex: %s could not be set (%s); trying %s\n",
                 kind == DisplayKind::Window ? "a window" : "fullscreen", allegro_error,
                 other == DisplayKind::Window ? "a window" : "fullscreen");
    if (!open_display(other, scale))
        fail_library_call("no 640x480 graphics mode with 16 bits per pixel");
}

// The welcome picture, on the display at once.
void show_welcome()
{
    BITMAP *welcome = load_picture(welcome_picture);
    if (!welcome) {
        char folder[512];
        char what[1024];
        if (!getcwd(folder, sizeof folder))
            std::snprintf(folder, sizeof folder, "(unknown)");
        std::snprintf(what, sizeof what, "the picture %s could not be read in the folder %s",
                      welcome_picture, folder);
        fail_start_up(what);
    }
    // A smaller picture would leave the new buffer's leftovers around it.
    clear_bitmap(back_buffer);
    blit(welcome, back_buffer, 0, 0, 0, 0, screen_width, screen_height);
    present_back_buffer();
    destroy_bitmap(welcome);
}

// Opening the sound device and loading the music's instruments take a good
// part of a second, so they come once the welcome picture is up; keys pressed
// meanwhile wait in the key buffer.
void start_sound()
{
    keep_alsa_messages_off_stderr();
    // The software synth needs digital voices: with no sound card it cannot
    // start, so try again without music; failing that the game is silent.
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) != 0 &&
        install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0)
        report("sound: %s", allegro_error);
    // Allegro falls back on a silent driver; silence chosen in allegro.cfg
    // ("digi_card = 0") goes without saying.
    const bool silent = !digi_driver || digi_driver->id == DIGI_NONE;
    if (silent && get_config_id("sound", "digi_card", DIGI_AUTODETECT) != DIGI_NONE)
        std::fprintf(stderr, "bolvex: no sound card could be opened; the game plays without "
                             "sound\n");
    set_volume(effects_volume, music_volume);
    set_effect_sink(play_effect);
    set_music_switch(set_music_playing);
    start_music(music_on());
}

}  // namespace

void start_up(const Options &options)
{
    go_to_the_game_folder();
    Settings saved;
    const Settings settings = settings_for_this_run(options, saved);
    set_verbose(options.verbose);
    report("music %s", settings.music ? "on" : "off");
#ifdef ALLEGRO_WITH_XWINDOWS
    // The window's class, which the desktop entry names for the launcher to
    // match the window; read when the window is made.
    xwin_set_window_name(BOLVEX_APP_ID, BOLVEX_APP_ID);
#endif
    if (allegro_init() != 0)
        fail_before_library("no display could be opened (is DISPLAY set?)");
    set_window_title("Bolvex");
    describe_window_to_desktop();
    if (install_keyboard() != 0)
        fail_library_call("no keyboard could be found");
    std::vector<std::pair<std::string, std::string>> bindings;
    for (const BindingLine &line : saved.bindings)
        bindings.emplace_back(line.name, line.value);
    install_input(bindings);
    keep_run_settings(settings, saved);
    install_player_keys();
    set_color_depth(16);
    open_first_display(options, settings);
    text_mode(-1);
    set_close_button_callback(on_close_button);
#ifdef ALLEGRO_WINDOWS
    // Windows wakes a sleeping thread at its 15.6 ms clock unless asked for
    // a finer one: the timer's ticks and the match's sleeps between them
    // need a millisecond's.
    timeBeginPeriod(1);
#endif
    if (install_int_ex(tick_handler, BPS_TO_TIMER(ticks_per_second)) != 0)
        fail_library_call("the 60 Hz timer could not be started");
    back_buffer = create_bitmap_ex(16, screen_width, screen_height);
    if (!back_buffer)
        fail_start_up("no memory for the screen buffer");
    show_welcome();
    start_sound();
    wait_for_any_press();  // any key, or a pad's button, ends the welcome screen
}
