#include "core/waits.h"

#include "core/display.h"
#include "core/player_keys.h"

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
        handle_player_keys();
        drop_pause_requests();
        if (quit)
            return 0;
        if (keypressed())
            return readkey();
        nap();
    }
}

void wait_for_enter_held()
{
    // Deliberate: ENTER must be held down during the wait; a press waiting in
    // the key buffer from before does not count. A press that comes and goes
    // between two looks still counts, as the player did hold it.
    const unsigned before = enter_presses();
    for (;;) {
        handle_player_keys();
        drop_pause_requests();
        if (quit || enter_pressed_since(before))
            return;
        nap();
    }
}

bool wait_while_paused()
{
    for (;;) {
        handle_player_keys();
        take_focus_lost();  // already paused
        if (quit || key[KEY_ESC])
            return false;
        if (take_pause_key())
            return true;
        nap();
    }
}
