/*
 * Presses queued keys from a 10 ms timer callback, each after three ticks in a row that found the
 * key buffer empty. The callback reads the same list that feed_keys fills and stop_feeding clears,
 * so both change it only after the timer is removed.
 */
#include "key_feeder.h"

#include <allegro.h>
#include <atomic>
#include <cstring>

namespace {

std::vector<int> fed;
std::atomic<size_t> next_fed{0};
std::atomic<int> idle_ticks{0};
const int idle_ticks_before_a_press = 3;  // of 10 ms

int ascii_of(int scan_code)
{
    if (scan_code == KEY_ENTER || scan_code == KEY_ENTER_PAD)
        return 13;
    if (scan_code >= KEY_A && scan_code <= KEY_Z)
        return 'a' + scan_code - KEY_A;
    return 0;
}

void feed_one()
{
    if (next_fed.load() >= fed.size())
        return;
    if (keypressed()) {
        idle_ticks = 0;
        return;
    }
    if (++idle_ticks < idle_ticks_before_a_press)
        return;
    idle_ticks = 0;
    int scan_code = fed[next_fed.load()];
    // Scan code in the high byte, character in the low one, as readkey returns them.
    simulate_keypress(scan_code << 8 | ascii_of(scan_code));
    next_fed++;
}

}  // namespace

void feed_keys(const std::vector<int> &scan_codes)
{
    stop_feeding();
    fed = scan_codes;
    next_fed = 0;
    idle_ticks = 0;
    install_int(feed_one, 10);
}

void stop_feeding()
{
    remove_int(feed_one);
    fed.clear();
    next_fed = 0;
}

void type_ahead(const std::vector<int> &scan_codes)
{
    for (int scan_code : scan_codes)
        simulate_keypress(scan_code << 8 | ascii_of(scan_code));
}

int keys_waiting()
{
    int count = 0;
    while (keypressed()) {
        readkey();
        count++;
    }
    return count;
}

int first_waiting_key()
{
    // Takes the key out of the buffer; -1 means none was waiting.
    return keypressed() ? readkey() >> 8 : -1;
}

void reset_keyboard()
{
    stop_feeding();
    clear_keybuf();
    std::memset(const_cast<char *>(key), 0, KEY_MAX);
}
