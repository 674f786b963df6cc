#include "core/waits.h"

#include <allegro.h>
#include <atomic>

namespace {

std::atomic<bool> quit{false};

}  // namespace

bool quit_requested()
{
    return quit;
}

void request_quit()
{
    quit = true;
}

int read_key()
{
    // readkey() itself waits in the same way, with no way to notice the close button.
    while (!keypressed()) {
        if (quit)
            return 0;
        rest(1);
    }
    return readkey();
}

void wait_for_enter_held()
{
    // Deliberate: ENTER must be held down at this moment; a press waiting in
    // the key buffer does not count, and the wait spins so that even a short
    // press is seen.
    while (!key[KEY_ENTER] && !quit) {
    }
}
