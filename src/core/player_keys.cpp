#include "core/player_keys.h"

#include "core/display.h"
#include "core/report.h"
#include "core/waits.h"
#include "input/input.h"

#include <allegro.h>
#include <cstdio>

namespace {

// The presses of each command already acted on.
unsigned handled_music = 0;
unsigned handled_fullscreen = 0;
unsigned handled_pause = 0;

bool music = true;
bool open_port = true;
std::string meet_server;
bool dht = true;
std::string dht_bootstrap;
MusicSwitch music_switch = nullptr;
Settings saved;
std::string settings_file;
bool told_settings_problem = false;

void save_settings()
{
    std::string problem;
    // The write is tried at every change, even after a failure was told; only the message is held
    // back.
    if (write_settings(settings_file, saved, problem) || told_settings_problem)
        return;
    // Once a run is enough: the game plays on without them.
    told_settings_problem = true;
    std::fprintf(stderr, "bolvex: the settings cannot be saved in %s: %s\n",
                 settings_file.empty() ? "(no folder)" : settings_file.c_str(), problem.c_str());
}

void switch_music()
{
    music = !music;
    if (music_switch)
        music_switch(music);
    report("music %s", music ? "on" : "off");
    saved.music = music;
    save_settings();
}

// True when the display was switched or set again.
bool switch_display_and_save()
{
    const SwitchResult result = switch_display();
    if (result == SwitchResult::Lost) {
        std::fprintf(stderr, "Bolvex cannot go on: no display could be set (%s)\n",
                     allegro_error);
        request_quit(quit_for_failure);
        return false;
    }
    // Only a display the game could switch to is remembered: one it had to
    // stay in might be one it cannot leave.
    if (result == SwitchResult::Stayed)
        return true;
    saved.display = display_kind() == DisplayKind::Fullscreen ? DisplayWish::Fullscreen
                                                               : DisplayWish::Window;
    save_settings();
    return true;
}

}  // namespace

void install_player_keys(const Settings &settings, const Settings &saved_settings)
{
    music = settings.music;
    open_port = settings.open_port;
    meet_server = settings.meet_server;
    dht = settings.dht;
    dht_bootstrap = settings.dht_bootstrap;
    saved = saved_settings;
    settings_file = settings_path();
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

std::string remembered_join_address()
{
    return saved.join;
}

void remember_join_address(const std::string &address)
{
    if (address == saved.join)
        return;
    saved.join = address;
    save_settings();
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
    // Each press toggles once, so two presses since the last look end where they began. Comparing
    // with != also holds when the unsigned count wraps round to 0.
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
    // Read once, so a press counted after this line is left for the next look. Several presses
    // together give a single true.
    const unsigned now = presses(Command::Pause);
    const bool asked = now != handled_pause;
    handled_pause = now;
    return asked;
}

void drop_pause_requests()
{
    handled_pause = presses(Command::Pause);
    // Called only to clear the lost focus; the answer is not needed.
    take_focus_lost();
}

bool music_on()
{
    return music;
}

bool port_opening_on()
{
    return open_port;
}

std::string meeting_server()
{
    return meet_server;
}

bool dht_on()
{
    return dht;
}

std::string dht_bootstrap_names()
{
    return dht_bootstrap;
}

void set_music_switch(MusicSwitch what_m_does)
{
    music_switch = what_m_does;
}
