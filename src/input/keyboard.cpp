#include "input/keyboard.h"

#include <allegro.h>
#include <atomic>
#include <chrono>
#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>
#endif
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The defaults until install_keyboard_commands; read only afterwards.
Bindings bound = default_bindings();

// Counted on Allegro's keyboard thread, read by the main thread.
std::atomic<unsigned> presses[command_count];
std::atomic<unsigned> choose_count{0};
std::atomic<bool> choose_down{false};  // held, not as part of Alt+Enter
std::atomic<bool> enter_of_alt_enter{false};
std::atomic<bool> keys_type{false};  // the player is typing: see let_keys_type

// Alt held since before the keyboard focus came back, which Allegro's key[]
// no longer shows: set from the system's own view of the keyboard, cleared
// when Alt is seen let go of.
std::atomic<bool> alt_held_across_focus{false};

// Which keys are down, as the keyboard thread has seen them: a key already
// down is repeating, and does not act again.
std::atomic<bool> down[KEY_MAX];

// The display switches when its key, or the ENTER of Alt+Enter, is let go
// of: a switch moves the keyboard focus, and a key let go of while the game
// has none would never be seen released.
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

Clock::rep now()
{
    return Clock::now().time_since_epoch().count();
}

Clock::duration since(const std::atomic<Clock::rep> &moment)
{
    return Clock::duration(now() - moment.load());
}

bool alt_held()
{
    return key[KEY_ALT] || key[KEY_ALTGR] || alt_held_across_focus;
}

// The keys that act anywhere, and so never reach a menu or a screen.
bool acts_anywhere(int code)
{
    return is_bound(bound, Command::Pause, code) || is_bound(bound, Command::Music, code) ||
           is_bound(bound, Command::Fullscreen, code);
}

// A switch waiting for its key's release is counted once no repeat's press
// has followed it; the main thread's look at the presses does this.
void count_waiting_switch()
{
    int waiting = switch_waiting.load();
    if (waiting != 0 && since(switch_waiting_since) >= repeat_gap &&
        switch_waiting.compare_exchange_strong(waiting, 0))
        presses[index_of(Command::Fullscreen)]++;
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
        if (code == KEY_ALT || code == KEY_ALTGR)
            alt_held_across_focus = false;
        if (code == KEY_ENTER || is_bound(bound, Command::Choose, code)) {
            released_enter_of_alt_enter = enter_of_alt_enter.load();
            choose_down = enter_of_alt_enter = false;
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
        if (code == KEY_ENTER || is_bound(bound, Command::Choose, code)) {
            enter_of_alt_enter = released_enter_of_alt_enter.load();
            choose_down = !enter_of_alt_enter;
        }
        return;
    }
    if (code == KEY_ENTER && alt_held()) {
        enter_of_alt_enter = true;
        switch_on_release = KEY_ENTER;
        return;
    }
    if (is_bound(bound, Command::Fullscreen, code))
        switch_on_release = code;
    if (is_bound(bound, Command::Music, code))
        presses[index_of(Command::Music)]++;
    if (is_bound(bound, Command::Pause, code))
        presses[index_of(Command::Pause)]++;
    if (is_bound(bound, Command::Choose, code)) {
        choose_down = true;
        choose_count++;
    }
}
END_OF_FUNCTION(on_key)

// What goes into the key buffer: the keys that act anywhere never do, nor
// the ENTER of Alt+Enter.
int filter_key(int key_value)
{
    const int code = key_value >> 8;
    if (acts_anywhere(code) && !(keys_type.load() && (key_value & 0xff) != 0))
        return 0;
    if (code == KEY_ENTER && enter_of_alt_enter)
        return 0;
    return key_value;
}
END_OF_FUNCTION(filter_key)

// Whether the system has an Alt key down, whatever Allegro has seen.
bool system_says_alt_is_down()
{
#if defined(ALLEGRO_WITH_XWINDOWS)
    bool held = false;
    XLOCK();
    if (_xwin.display) {
        char keys[32];
        XQueryKeymap(_xwin.display, keys);
        for (KeySym sym : {XK_Alt_L, XK_Alt_R, XK_ISO_Level3_Shift, XK_Meta_L}) {
            const KeyCode code = XKeysymToKeycode(_xwin.display, sym);
            if (code && (keys[code / 8] & (1 << (code % 8))))
                held = true;
        }
    }
    XUNLOCK();
    return held;
#elif defined(ALLEGRO_WINDOWS)
    return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
#else
    return false;
#endif
}

}  // namespace

void let_keys_type(bool on)
{
    keys_type.store(on);
}

void install_keyboard_commands(const Bindings &bindings)
{
    bound = bindings;
    LOCK_FUNCTION(on_key);
    LOCK_FUNCTION(filter_key);
    keyboard_lowlevel_callback = on_key;
    keyboard_callback = filter_key;
}

unsigned keyboard_presses(Command command)
{
    if (command == Command::Fullscreen)
        count_waiting_switch();
    return presses[index_of(command)].load();
}

bool keyboard_held(Command command)
{
    if (command == Command::Choose) {
        // key[] first: Allegro sets it before the callback sees the press.
        for (int code : bound.keys[index_of(command)])
            if (code && key[code] && !(code == KEY_ENTER && (alt_held() || enter_of_alt_enter)))
                return true;
        return choose_down;
    }
    for (int code : bound.keys[index_of(command)])
        if (code && key[code])
            return true;
    return false;
}

unsigned keyboard_choose_presses()
{
    return choose_count.load();
}

void note_focus_lost()
{
    focus_lost_at = now();
}

void note_focus_back()
{
    // An Alt let go of while the focus was away is not seen released.
    alt_held_across_focus = system_says_alt_is_down();
}
