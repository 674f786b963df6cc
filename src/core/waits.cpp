#include "core/waits.h"

#include "input/input.h"

#include <allegro.h>

namespace {

// The next key from the buffer or press of a pad, after each pass's duties.
Press next_press(AnywhereKeys keys)
{
    Turn turn = start_turns(keys);
    while (take_turn(turn)) {
        if (keypressed())
            return Press{false, readkey(), PadIntent::AnyButton};
        PadIntent intent;
        if (take_pad_press(intent))
            return Press{false, 0, intent};
    }
    return Press{true, 0, PadIntent::AnyButton};
}

}  // namespace

int read_key()
{
    // readkey() itself waits in the same way, with no way to notice the close button.
    Turn turn = start_turns();
    while (take_turn(turn))
        if (keypressed())
            return readkey();
    return 0;
}

Press read_press()
{
    return next_press(AnywhereKeys::Act);
}

Press read_typed_press()
{
    return next_press(AnywhereKeys::Letters);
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
    // between two passes still counts, as the player did hold it.
    const unsigned before = keyboard_choose_presses();
    const unsigned pad_before = pad_presses(PadIntent::Choose);
    Turn turn = start_turns();
    while (take_turn(turn)) {
        if (keyboard_held(Command::Choose) || keyboard_choose_presses() != before)
            return Answer::Keyboard;
        if (pad_presses(PadIntent::Choose) != pad_before)
            return Answer::Pad;
    }
    return Answer::Quit;
}

bool wait_while_paused()
{
    Turn turn = start_turns(AnywhereKeys::Act, Pauses::Paused);
    while (take_turn(turn)) {
        if (held(Command::LeaveMatch))
            return false;
        if (turn.pause_asked)
            return true;
    }
    return false;
}
