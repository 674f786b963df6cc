#include "shell/program_flow.h"

#include "present/asset_paths.h"
#include "present/music.h"
#include "present/picture_file.h"
#include "shell/program_state.h"
#include "shell/waits.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const int music_volume = 215;
const int effects_volume = 255;
const int ticks_per_second = 60;

// The game cannot go on without a display, a keyboard, a timer or its
// welcome picture: say what is missing and stop. The message goes to stderr
// first, and to a message box only where the library is up to show one.
// Where a library call failed, Allegro's own words for it are added.
[[noreturn]] void fail_start_up(const char *what, bool library_running = true,
                                bool with_library_error = false)
{
    char message[1024];
    if (with_library_error && allegro_error[0])
        std::snprintf(message, sizeof message, "Bolvex cannot start: %s (%s)\n", what,
                      allegro_error);
    else
        std::snprintf(message, sizeof message, "Bolvex cannot start: %s\n", what);
    std::fputs(message, stderr);
    if (library_running) {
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
    read_key();  // any key ends the welcome screen
}

}  // namespace

void start_up()
{
    if (allegro_init() != 0)
        fail_start_up("no display could be opened (is DISPLAY set?)", false);
    if (install_keyboard() != 0)
        fail_start_up("no keyboard could be found", true, true);
    // The software synth needs digital voices: with no sound card it cannot
    // start, so try again without music; failing that the game is silent.
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) != 0)
        install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    set_volume(effects_volume, music_volume);
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT, screen_width, screen_height, 0, 0) != 0)
        fail_start_up("no 640x480 graphics mode with 16 bits per pixel", true, true);
    text_mode(-1);
    set_close_button_callback(on_close_button);
    if (install_int_ex(tick_handler, BPS_TO_TIMER(ticks_per_second)) != 0)
        fail_start_up("the 60 Hz timer could not be started", true, true);
    back_buffer = create_bitmap(screen_width, screen_height);
    if (!back_buffer)
        fail_start_up("no memory for the screen buffer");
    start_music();
    show_welcome();
}
