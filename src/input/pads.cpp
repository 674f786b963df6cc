#include "input/pads.h"

#include <allegro.h>
#include <cstdio>
#ifndef ALLEGRO_WINDOWS
#include <unistd.h>
#endif

namespace {

// Past half of a stick's travel a direction counts as held.
const int dead_zone = 64;  // of Allegro's 128

Bindings bound = default_bindings();
bool installed = false;
bool held_now[pads_used][pad_intent_count];
bool lost[pads_used];
unsigned presses[pad_intent_count];
// Presses in the order they came, for the menus and screens; a few are
// enough, as every look takes what is there.
const int queue_size = 16;
PadIntent queue[queue_size];
int queued = 0;

#ifndef ALLEGRO_WINDOWS
// The device each pad was read from, as Allegro's Linux driver finds it:
// the path the library's own config names, else /dev/input/jsN, else
// /dev/jsN. A pad whose device has gone has been unplugged.
char device[pads_used][64];

void note_devices()
{
    for (int pad = 0; pad < pads_used; pad++) {
        device[pad][0] = '\0';
        if (pad >= num_joysticks)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "joystick_device_%d", pad);
        const char *configured = get_config_string("joystick", name, nullptr);
        if (!configured && pad == 0)
            configured = get_config_string("joystick", "joystick_device", nullptr);
        if (configured) {
            std::snprintf(device[pad], sizeof device[pad], "%s", configured);
            continue;
        }
        for (const char *form : {"/dev/input/js%d", "/dev/js%d"}) {
            std::snprintf(device[pad], sizeof device[pad], form, pad);
            if (access(device[pad], F_OK) == 0)
                break;
        }
    }
}

bool device_gone(int pad)
{
    return device[pad][0] && access(device[pad], F_OK) != 0;
}

bool node_present(int pad)
{
    for (const char *form : {"/dev/input/js%d", "/dev/js%d"}) {
        char name[32];
        std::snprintf(name, sizeof name, form, pad);
        if (access(name, F_OK) == 0)
            return true;
    }
    return false;
}

// A pad is waiting to be found when a node is there that no live pad reads.
// Starting the driver again otherwise would only lose pads: Allegro's Linux
// driver stops at the first missing jsN, so with js0 pulled out a restart
// would drop js1, which still plays.
bool pad_waiting()
{
    for (int pad = 0; pad < pads_used; pad++)
        if ((pad >= num_joysticks || lost[pad]) && node_present(pad))
            return true;
    return false;
}
#else
// DirectInput tells of no unplugging through Allegro: a pad's last state stays.
void note_devices()
{
}

bool device_gone(int)
{
    return false;
}

// DirectInput lists every attached pad, so a search finds any new one.
bool pad_waiting()
{
    return num_joysticks < pads_used;
}
#endif

// A stick's vertical direction: -1 up, 1 down, 0 inside the dead zone.
int direction(const JOYSTICK_INFO &pad, int stick)
{
    if (stick < 0 || stick >= pad.num_sticks || pad.stick[stick].num_axis < 2)
        return 0;
    const int pos = pad.stick[stick].axis[1].pos;
    return pos < -dead_zone ? -1 : pos > dead_zone ? 1 : 0;
}

bool button(const JOYSTICK_INFO &pad, int number)
{
    return number >= 0 && number < pad.num_buttons && pad.button[number].b;
}

// The intents a pad holds, from its state.
void read_intents(const JOYSTICK_INFO &pad, bool (&intents)[pad_intent_count])
{
    // Windows gives a pad's D-pad (a hat) as its last stick.
    const int dpad = bound.dpad_stick >= 0 ? bound.dpad_stick : pad.num_sticks - 1;
    const int way = direction(pad, bound.stick) + direction(pad, dpad);
    intents[static_cast<int>(PadIntent::Up)] = way < 0;
    intents[static_cast<int>(PadIntent::Down)] = way > 0;
    intents[static_cast<int>(PadIntent::Choose)] = button(pad, bound.choose_button);
    intents[static_cast<int>(PadIntent::Back)] = button(pad, bound.back_button);
    intents[static_cast<int>(PadIntent::Pause)] = button(pad, bound.pause_button);
    bool other = false;
    for (int b = 0; b < pad.num_buttons; b++)
        other = other || (pad.button[b].b && b != bound.choose_button &&
                          b != bound.back_button && b != bound.pause_button);
    intents[static_cast<int>(PadIntent::AnyButton)] = other;
}

// What a pad holds as its driver starts is no press: the driver starts again
// at the main menu, and A still held from the result screen it answered must
// not choose there, nor a stick still pushed move the highlight.
void start_driver()
{
    installed = install_joystick(JOY_TYPE_AUTODETECT) == 0;
    for (int pad = 0; pad < pads_used; pad++) {
        lost[pad] = false;
        for (bool &intent : held_now[pad])
            intent = false;
    }
    if (!installed)
        return;
    note_devices();
    // install_joystick has read the pads once: their state as they are now.
    for (int pad = 0; pad < pads_used && pad < num_joysticks; pad++)
        read_intents(joy[pad], held_now[pad]);
}

}  // namespace

void install_pads(const Bindings &bindings)
{
    bound = bindings;
    start_driver();
}

void look_for_new_pads()
{
    if (installed && !pad_waiting())
        return;
    if (installed)
        remove_joystick();
    start_driver();
}

void poll_pads()
{
    if (!installed || num_joysticks == 0)
        return;
    poll_joystick();
    for (int pad = 0; pad < pads_used && pad < num_joysticks; pad++) {
        bool now[pad_intent_count] = {};
        if (!lost[pad] && device_gone(pad))
            lost[pad] = true;  // and from now on it holds nothing
        if (!lost[pad])
            read_intents(joy[pad], now);
        for (int i = 0; i < pad_intent_count; i++) {
            if (now[i] && !held_now[pad][i]) {
                presses[i]++;
                if (queued < queue_size)
                    queue[queued++] = static_cast<PadIntent>(i);
            }
            held_now[pad][i] = now[i];
        }
    }
}

bool pad_held(int pad, PadIntent intent)
{
    return pad >= 0 && pad < pads_used && held_now[pad][static_cast<int>(intent)];
}

bool any_pad_held(PadIntent intent)
{
    for (int pad = 0; pad < pads_used; pad++)
        if (pad_held(pad, intent))
            return true;
    return false;
}

unsigned pad_presses(PadIntent intent)
{
    return presses[static_cast<int>(intent)];
}

bool take_pad_press(PadIntent &intent)
{
    if (queued == 0)
        return false;
    intent = queue[0];
    for (int i = 1; i < queued; i++)
        queue[i - 1] = queue[i];
    queued--;
    return true;
}

void forget_pad_presses()
{
    queued = 0;
}
