#include "core/player_keys.h"

#include "core/display.h"
#include "core/report.h"
#include "core/waits.h"

#include <allegro.h>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Counted on Allegro's keyboard thread, acted on by the main thread.
std::atomic<unsigned> music_switches{0};
std::atomic<bool> pause_asked{false};
std::atomic<unsigned> enter_count{0};
std::atomic<bool> enter_down{false};  // held, not as part of Alt+Enter
std::atomic<bool> enter_of_alt_enter{false};

// Which of the game's keys are down, as the keyboard thread has seen them: a
// key already down is repeating, and does not act again.
std::atomic<bool> down[KEY_MAX];

// The display switches when F11, or the ENTER of Alt+Enter, is let go of: a
// switch moves the keyboard focus, and a key let go of while the game has
// none would never be seen released.
std::atomic<int> switch_on_release{0};

// When the game lost the keyboard focus. Allegro then lets go of every key
// at once, though the player may still hold it: no switch comes of that.
std::atomic<Clock::rep> focus_lost_at{0};
const auto letting_go = std::chrono::milliseconds(5);

// X repeats a held key as a release and a press at the same instant. Allegro
// drops such a release only when it has already read the press; on a busy
// machine the press can come a poll later, so the game sees the key let go
// of and pressed again. A press this soon after the same key's release is
// taken for the held key repeating (a player's own presses are further
// apart), and a switch on release waits this long for such a press before
// it counts.
const auto repeat_gap = std::chrono::milliseconds(50);
std::atomic<int> released_code{0};
std::atomic<Clock::rep> released_at{0};
std::atomic<bool> released_enter_of_alt_enter{false};
std::atomic<int> switch_waiting{0};  // a key let go of, its switch not yet counted
std::atomic<Clock::rep> switch_waiting_since{0};

unsigned handled_music_switches = 0;
bool music = true;
MusicSwitch music_switch = nullptr;
Settings saved;
std::string settings_file;
bool told_settings_problem = false;

bool alt_held()
{
    return key[KEY_ALT] || key[KEY_ALTGR];
}

Clock::rep now()
{
    return Clock::now().time_since_epoch().count();
}

Clock::duration since(const std::atomic<Clock::rep> &moment)
{
    return Clock::duration(now() - moment.load());
}

// Allegro's low-level keyboard callback: every press and release, repeats
// included, before the key reaches the buffer.
void on_key(int scancode)
{
    const bool released = scancode & 0x80;
    const int code = scancode & 0x7f;
    if (released) {
        down[code] = false;
        released_code = code;
        released_at = now();
        if (code == KEY_ENTER) {
            released_enter_of_alt_enter = enter_of_alt_enter.load();
            enter_down = enter_of_alt_enter = false;
        }
        if (switch_on_release.load() == code) {
            switch_on_release = 0;
            if (since(focus_lost_at) >= letting_go) {
                switch_waiting_since = now();
                switch_waiting = code;
            }
        }
        return;
    }
    if (down[code].exchange(true))
        return;  // a repeat
    if (code == released_code.load() && since(released_at) < repeat_gap) {
        // Still held: the release was half of a repeat. Whatever it undid
        // stands again, and nothing acts anew.
        int waiting = code;
        if (switch_waiting.compare_exchange_strong(waiting, 0))
            switch_on_release = code;
        if (code == KEY_ENTER) {
            enter_of_alt_enter = released_enter_of_alt_enter.load();
            enter_down = !enter_of_alt_enter;
        }
        return;
    }
    switch (code) {
    case KEY_F11:
        switch_on_release = KEY_F11;
        break;
    case KEY_ENTER:
        if (alt_held()) {
            enter_of_alt_enter = true;
            switch_on_release = KEY_ENTER;
        } else {
            enter_down = true;
            enter_count++;
        }
        break;
    case KEY_M:
        music_switches++;
        break;
    case KEY_P:
        pause_asked = true;
        break;
    }
}
END_OF_FUNCTION(on_key)

// What goes into the key buffer: the game's own keys never do.
int filter_key(int key_value)
{
    const int code = key_value >> 8;
    if (code == KEY_F11 || code == KEY_M || code == KEY_P)
        return 0;
    if (code == KEY_ENTER && enter_of_alt_enter)
        return 0;
    return key_value;
}
END_OF_FUNCTION(filter_key)

void save_settings()
{
    std::string problem;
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
    saved = saved_settings;
    settings_file = settings_path();
    LOCK_FUNCTION(on_key);
    LOCK_FUNCTION(filter_key);
    keyboard_lowlevel_callback = on_key;
    keyboard_callback = filter_key;
}

bool handle_player_keys()
{
    bool switched = false;
    int waiting = switch_waiting.load();
    if (waiting != 0 && since(switch_waiting_since) >= repeat_gap &&
        switch_waiting.compare_exchange_strong(waiting, 0))
        switched = switch_display_and_save();
    while (handled_music_switches != music_switches.load()) {
        handled_music_switches++;
        switch_music();
    }
    if (take_display_lost())
        show_picture();
    return switched;
}

bool take_pause_key()
{
    return pause_asked.exchange(false);
}

void drop_pause_requests()
{
    pause_asked = false;
    take_focus_lost();
}

bool enter_pressed_since(unsigned count)
{
    // key[] first: Allegro sets it before the callback sees the press.
    return (key[KEY_ENTER] && !alt_held() && !enter_of_alt_enter) || enter_down ||
           enter_count.load() != count;
}

void note_focus_lost()
{
    focus_lost_at = now();
}

unsigned enter_presses()
{
    return enter_count.load();
}

bool music_on()
{
    return music;
}

void set_music_switch(MusicSwitch what_m_does)
{
    music_switch = what_m_does;
}
