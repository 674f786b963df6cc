#include "core/waits.h"

#include "core/display.h"
#include "core/player_keys.h"
#include "input/input.h"

#include <allegro.h>
#include <atomic>

namespace {

std::atomic<bool> quit{false};
std::atomic<int> exit_code{quit_as_exit};

// Between two looks at the keys: long enough to leave the processor idle,
// short enough that no key is noticed late.
void nap()
{
    rest(1);
}

// One look: what acts anywhere, and nothing of it left to pause a match.
void look()
{
    handle_player_keys();
    drop_pause_requests();
}

// A look where the player types: the keys that act anywhere are letters.
void look_while_typing()
{
    poll_input();
    skip_anywhere_presses();
    drop_pause_requests();
}

// The next key from the buffer or press of a pad, looking first at each turn.
Press next_press(void (*look_first)())
{
    for (;;) {
        look_first();
        if (quit)
            return Press{true, 0, PadIntent::AnyButton};
        if (keypressed())
            return Press{false, readkey(), PadIntent::AnyButton};
        PadIntent intent;
        if (take_pad_press(intent))
            return Press{false, 0, intent};
        nap();
    }
}

}  // namespace

bool quit_requested()
{
    return quit;
}

int quit_exit_code()
{
    return exit_code;
}

void on_close_button()
{
    request_quit(quit_as_exit);
}

void request_quit(int code)
{
    if (!quit.exchange(true))
        exit_code = code;
}

int read_key()
{
    // readkey() itself waits in the same way, with no way to notice the close button.
    for (;;) {
        look();
        if (quit)
            return 0;
        if (keypressed())
            return readkey();
        nap();
    }
}

Press read_press()
{
    return next_press(look);
}

Press read_typed_press()
{
    return next_press(look_while_typing);
}

bool wait_for_any_press()
{
    for (;;) {
        Press press = read_press();
        if (press.quit || press.key_value)
            return !press.quit;
        // A stick is no key; Pause only ever pauses a match.
        if (press.pad != PadIntent::Up && press.pad != PadIntent::Down &&
            press.pad != PadIntent::Pause)
            return false;
    }
}

Answer wait_for_enter_held()
{
    // Deliberate: ENTER must be held down during the wait; a press waiting in
    // the key buffer from before does not count. A press that comes and goes
    // between two looks still counts, as the player did hold it.
    const unsigned before = keyboard_choose_presses();
    const unsigned pad_before = pad_presses(PadIntent::Choose);
    for (;;) {
        look();
        if (quit)
            return Answer::Quit;
        if (keyboard_held(Command::Choose) || keyboard_choose_presses() != before)
            return Answer::Keyboard;
        if (pad_presses(PadIntent::Choose) != pad_before)
            return Answer::Pad;
        nap();
    }
}

bool wait_while_paused()
{
    for (;;) {
        handle_player_keys();
        take_focus_lost();  // already paused
        if (quit || held(Command::LeaveMatch))
            return false;
        if (take_pause_key())
            return true;
        nap();
    }
}
