#include "core/player_keys.h"

#include "core/display.h"
#include "core/report.h"
#include "core/run_settings.h"
#include "core/turn.h"
#include "input/input.h"

#include <allegro.h>
#include <cstdio>

namespace {

// The presses of each command already acted on.
unsigned handled_music = 0;
unsigned handled_fullscreen = 0;
unsigned handled_pause = 0;

MusicSwitch music_switch = nullptr;

void switch_music()
{
    const bool music = !music_on();
    if (music_switch)
        music_switch(music);
    report("music %s", music ? "on" : "off");
    remember_music(music);
}

// True when the display was switched or set again.
bool switch_display_and_save()
{
    const SwitchResult result = switch_display();
    if (result == SwitchResult::Lost) {
        std::fprintf(stderr, "Bolvex cannot go on: no display could be set (%s)\n", allegro_error);
        request_quit(quit_for_failure);
        return false;
    }
    // Only a display the game could switch to is remembered: one it had to
    // stay in might be one it cannot leave.
    if (result == SwitchResult::Stayed)
        return true;
    remember_display(display_kind() == DisplayKind::Fullscreen ? DisplayWish::Fullscreen
                                                               : DisplayWish::Window);
    return true;
}

}  // namespace

void install_player_keys()
{
    handled_music = presses(Command::Music);
    handled_fullscreen = presses(Command::Fullscreen);
    handled_pause = presses(Command::Pause);
}

void skip_anywhere_presses()
{
    handled_music = presses(Command::Music);
    handled_fullscreen = presses(Command::Fullscreen);
    handled_pause = presses(Command::Pause);
}

bool handle_player_keys()
{
    poll_input();
    bool switched = false;
    if (handled_fullscreen != presses(Command::Fullscreen)) {
        // However often it was pressed meanwhile, one switch.
        handled_fullscreen = presses(Command::Fullscreen);
        switched = switch_display_and_save();
    }
    while (handled_music != presses(Command::Music)) {
        handled_music++;
        switch_music();
    }
    if (take_display_lost())
        show_picture();
    return switched;
}

bool take_pause_key()
{
    const unsigned now = presses(Command::Pause);
    const bool asked = now != handled_pause;
    handled_pause = now;
    return asked;
}

void drop_pause_requests()
{
    handled_pause = presses(Command::Pause);
    take_focus_lost();
}

void set_music_switch(MusicSwitch what_m_does)
{
    music_switch = what_m_does;
}
