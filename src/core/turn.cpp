#include "core/turn.h"

#include "core/display.h"
#include "core/player_keys.h"
#include "input/input.h"

#include <allegro.h>
#include <atomic>
#include <vector>

namespace {

std::atomic<bool> quit{false};
std::atomic<int> exit_code{quit_as_exit};

struct Duty {
    TurnDuty duty;
    void *context;
};
std::vector<Duty> duties;

bool registered(const Duty &d)
{
    for (const Duty &other : duties)
        if (other.duty == d.duty && other.context == d.context)
            return true;
    return false;
}

// Between two passes: long enough to leave the processor idle, short enough
// that no key is noticed late.
void nap()
{
    rest(1);
}

void take_pauses(Turn &turn)
{
    turn.pause_asked = false;
    switch (turn.pauses) {
    case Pauses::Dropped:
        drop_pause_requests();
        break;
    case Pauses::Taken:
        turn.pause_asked = take_pause_key() || take_focus_lost();
        break;
    case Pauses::Paused:
        take_focus_lost();  // already paused
        turn.pause_asked = take_pause_key();
        break;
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

Turn start_turns(AnywhereKeys keys, Pauses pauses)
{
    return Turn{keys, pauses, 0, false, false};
}

bool take_turn(Turn &turn)
{
    if (turn.passes++ > 0)
        nap();
    turn.display_switched = false;
    if (turn.keys == AnywhereKeys::Act) {
        turn.display_switched = handle_player_keys();
    } else {
        poll_input();
        skip_anywhere_presses();
    }
    take_pauses(turn);
    // Over a copy: a duty may add another, which begins at the next pass,
    // or remove one, itself too, which is then not done again.
    const std::vector<Duty> now = duties;
    for (const Duty &d : now)
        if (registered(d))
            d.duty(d.context);
    return !quit;
}

void add_turn_duty(TurnDuty duty, void *context)
{
    duties.push_back(Duty{duty, context});
}

void remove_turn_duty(TurnDuty duty, void *context)
{
    for (auto it = duties.begin(); it != duties.end(); ++it)
        if (it->duty == duty && it->context == context) {
            duties.erase(it);
            return;
        }
}
