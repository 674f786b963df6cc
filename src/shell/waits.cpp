#include "shell/waits.h"

#include "shell/program_flow.h"

#include <allegro.h>
#include <atomic>

namespace {

std::atomic<bool> close_requested{false};

}  // namespace

void on_close_button()
{
    close_requested = true;
}

void leave_if_closed()
{
    if (close_requested)
        shut_down();
}

int read_key()
{
    // readkey() itself waits in the same way, with no way to notice the close button.
    while (!keypressed()) {
        leave_if_closed();
        rest(1);
    }
    return readkey();
}

void wait_for_enter_held()
{
    while (!key[KEY_ENTER])
        leave_if_closed();
}
