// What the player asks for, whatever key or pad button says it: the input
// layer turns the keyboard and the pads into these, through the bindings.
#pragma once

enum class Command {
    LeftPaddleUp,
    LeftPaddleDown,
    RightPaddleUp,
    RightPaddleDown,
    MenuUp,
    MenuDown,
    Choose,      // a menu's item, a result screen, the lives message
    Back,        // leaves the game's own menus
    LeaveMatch,  // held
    Pause,
    Music,
    Fullscreen,
};

const int command_count = static_cast<int>(Command::Fullscreen) + 1;

inline int index_of(Command command)
{
    return static_cast<int>(command);
}
