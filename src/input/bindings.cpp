/*
 * Turns the player's settings lines into the table of keys and pad buttons that the input code
 * looks commands up in. Reading starts from the built-in defaults, lets each usable line overwrite
 * its own command or pad field, and then settles keys that would mean two things on one screen. A
 * line that cannot be used becomes a message for the caller, so reading settings never fails as a
 * whole. The lookups at the end work on a finished table and change nothing.
 */
#include "input/bindings.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <cctype>
#include <cstdlib>

namespace {

struct CommandName {
    Command command;
    const char *name;  // after "key_"
    int default_keys[keys_per_command];
};

// Indexed by index_of(command), so the rows must stand in the order of the Command enum: Pause is
// 9 and must be the tenth row. Slots not written here are 0, which means no key.
const CommandName command_names[command_count] = {
    {Command::LeftPaddleUp, "left_paddle_up", {KEY_UP}},
    {Command::LeftPaddleDown, "left_paddle_down", {KEY_DOWN}},
    {Command::RightPaddleUp, "right_paddle_up", {KEY_W}},
    {Command::RightPaddleDown, "right_paddle_down", {KEY_S}},
    {Command::MenuUp, "menu_up", {KEY_UP}},
    {Command::MenuDown, "menu_down", {KEY_DOWN}},
    {Command::Choose, "choose", {KEY_ENTER}},
    {Command::Back, "back", {KEY_ESC}},
    {Command::LeaveMatch, "leave_match", {KEY_ESC}},
    {Command::Pause, "pause", {KEY_P}},
    {Command::Music, "music", {KEY_M}},
    {Command::Fullscreen, "fullscreen", {KEY_F11}},
};

// The commands of one screen: no key may say two of them. The keys that act
// anywhere (pause, music, fullscreen) belong to every screen.
const Command match_commands[] = {Command::LeftPaddleUp,   Command::LeftPaddleDown,
                                  Command::RightPaddleUp,  Command::RightPaddleDown,
                                  Command::LeaveMatch,     Command::Pause,
                                  Command::Music,          Command::Fullscreen};
// UP may move both a paddle and the highlight, since those commands are on different screens. A
// new command must join the list of its screen, or its clashes go unseen.
const Command menu_commands[] = {Command::MenuUp, Command::MenuDown, Command::Choose,
                                 Command::Back,   Command::Pause,    Command::Music,
                                 Command::Fullscreen};

// Linux's joystick driver numbers an Xbox-style pad's buttons A, B, X, Y, LB,
// RB, Back, Start from 0, and its eight axes pair into the sticks (LX,LY)
// (LT,RX) (RY,RT) (HX,HY): the D-pad is the fourth. DirectInput reports the
// same pad's buttons in the same order, and its D-pad as a hat, which
// Allegro gives as the stick after the axes' ones.
const int default_choose_button = 0;
const int default_back_button = 6;
const int default_pause_button = 7;
const int default_stick = 0;
#ifdef ALLEGRO_WINDOWS
const int default_dpad_stick = 2;
#else
const int default_dpad_stick = 3;
#endif
const int largest_button = 31;
const int largest_stick = 7;

std::string upper(std::string text)
{
    // The cast to unsigned char matters: toupper is undefined for a negative char, which a byte
    // above 127 can be.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &s)
{
    size_t first = s.find_first_not_of(" \t");
    // Blank text has no last character to measure to, so it returns before the substr below.
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A key by Allegro's name for it ("W", "UP", "ENTER", "F11"), or 0.
int key_by_name(const std::string &written)
{
    std::string name = upper(trimmed(written));
    // The text is already in capitals, so "key_w", "KEY_W" and " w " all come down to "W".
    if (name.compare(0, 4, "KEY_") == 0)
        name = name.substr(4);
    // Starts at 1 because 0 stands for an empty slot, and so can also be the answer for an unknown
    // name.
    for (int code = 1; code < KEY_MAX; code++)
        if (_keyboard_common_names[code] && name == upper(_keyboard_common_names[code]))
            return code;
    return 0;
}

// A whole number from 0 to largest, or -1.
int number(const std::string &written, int largest)
{
    const std::string text = trimmed(written);
    // Two digits are enough for the largest number allowed, 31, and keep atoi far from
    // overflowing. A minus sign fails the digit test below, so -1 can only mean a refusal; "07"
    // reads as 7.
    if (text.empty() || text.size() > 2)
        return -1;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
    const int value = std::atoi(text.c_str());
    return value <= largest ? value : -1;
}

bool shares_a_key(const Bindings &b, Command one, Command other)
{
    // Empty slots are skipped, or two commands with fewer than four keys would seem to share key
    // 0.
    for (int key : b.keys[index_of(one)])
        if (key && is_bound(b, other, key))
            return true;
    return false;
}

// The first two commands of one screen that share a key, if any.
bool find_clash(const Bindings &b, Command &one, Command &other)
{
    // The two lists differ in length, so they are copied into vectors to be walked by one loop.
    for (const auto &screen : {std::vector<Command>(std::begin(match_commands),
                                                    std::end(match_commands)),
                               std::vector<Command>(std::begin(menu_commands),
                                                    std::end(menu_commands))}) {
        // With j starting past i each pair is looked at once, and a command is never compared with
        // itself.
        for (size_t i = 0; i < screen.size(); i++)
            for (size_t j = i + 1; j < screen.size(); j++)
                if (shares_a_key(b, screen[i], screen[j])) {
                    one = screen[i];
                    other = screen[j];
                    return true;
                }
    }
    return false;
}

void set_default_keys(Bindings &b, Command command)
{
    // Copies all the slots, zeros too, so no key from a player's line is left behind.
    for (int i = 0; i < keys_per_command; i++)
        b.keys[index_of(command)][i] = command_names[index_of(command)].default_keys[i];
}

}  // namespace

std::string setting_name(Command command)
{
    return std::string("key_") + command_names[index_of(command)].name;
}

Bindings default_bindings()
{
    Bindings b = {};
    for (const CommandName &c : command_names)
        set_default_keys(b, c.command);
    b.choose_button = default_choose_button;
    b.back_button = default_back_button;
    b.pause_button = default_pause_button;
    b.stick = default_stick;
    b.dpad_stick = default_dpad_stick;
    return b;
}

Bindings bindings_from(const std::vector<std::pair<std::string, std::string>> &lines,
                       std::vector<std::string> &problems)
{
    Bindings b = default_bindings();
    // Which line last set each command's keys: -1 for the default.
    int set_by[command_count];
    // -1 is below every line number, so in a clash a default counts as older than anything the
    // player wrote.
    for (int &line : set_by)
        line = -1;
    for (size_t at = 0; at < lines.size(); at++) {
        const std::string &name = lines[at].first, &value = lines[at].second;
        const std::string told = name + " = " + value;
        // The fields point into b, so a good number is stored straight away; a refused one leaves
        // what the defaults or an earlier line put there.
        struct PadSetting {
            const char *name;
            int *field;
            int largest;
        } pad_settings[] = {{"pad_choose", &b.choose_button, largest_button},
                            {"pad_back", &b.back_button, largest_button},
                            {"pad_pause", &b.pause_button, largest_button},
                            {"pad_stick", &b.stick, largest_stick},
                            {"pad_dpad", &b.dpad_stick, largest_stick}};
        bool known = false;
        for (const PadSetting &pad : pad_settings) {
            if (name != pad.name)
                continue;
            known = true;
            const int value_read = number(value, pad.largest);
            if (value_read < 0)
                problems.push_back(told + ": not a number from 0 to " +
                                   std::to_string(pad.largest));
            else
                *pad.field = value_read;
        }
        for (const CommandName &c : command_names) {
            if (name != setting_name(c.command))
                continue;
            // Set before the value is read: a line with a right name and a bad value gets one
            // message, not a second one about its name.
            known = true;
            int keys[keys_per_command] = {};
            int count = 0;
            bool all_known = true;
            size_t from = 0;
            // For "W, UP" the first pass reads "W" and moves from to 2, the second reads " UP" and
            // moves it to 6, past the size of 5, which ends the loop.
            while (from <= value.size()) {
                size_t comma = value.find(',', from);
                if (comma == std::string::npos)
                    comma = value.size();
                const int key = key_by_name(value.substr(from, comma - from));
                // One unknown name, or a fifth key, refuses the whole line; the names before it
                // are not kept.
                if (!key || count == keys_per_command)
                    all_known = false;
                else
                    keys[count++] = key;
                from = comma + 1;
            }
            if (!all_known || count == 0) {
                problems.push_back(told + ": not one to " + std::to_string(keys_per_command) +
                                   " of Allegro's key names, such as W, UP or ENTER");
                continue;
            }
            // Replaces the command's whole set instead of adding to it, so of two good lines for
            // one command the later wins.
            for (int i = 0; i < keys_per_command; i++)
                b.keys[index_of(c.command)][i] = keys[i];
            set_by[index_of(c.command)] = static_cast<int>(at);
        }
        if (!known)
            problems.push_back(told + ": no such binding");
    }
    // A key that says two things on one screen: the later line gives way.
    Command one, other;
    // Each pass puts one command back on its defaults and marks it -1, so the loop ends after at
    // most one pass for each command. It must search again each time, as a restored default may
    // clash with another line's key.
    while (find_clash(b, one, other)) {
        // With "key_pause = W" as the first line, the right paddle's W is at -1 and Pause at 0, so
        // Pause gives way and gets P back.
        Command later = set_by[index_of(one)] > set_by[index_of(other)] ? one : other;
        const int line = set_by[index_of(later)];
        if (line < 0)
            break;  // the defaults never clash
        problems.push_back(lines[line].first + " = " + lines[line].second +
                           ": a key of " + setting_name(later == one ? other : one));
        // Goes back to the defaults, not to an earlier line for the same command.
        set_default_keys(b, later);
        set_by[index_of(later)] = -1;
    }
    return b;
}

bool is_bound(const Bindings &bindings, Command command, int scan_code)
{
    // The test for a non-zero key keeps scan code 0 from matching an empty slot.
    for (int key : bindings.keys[index_of(command)])
        if (key && key == scan_code)
            return true;
    return false;
}

std::string key_name(int scan_code)
{
    return scan_code > 0 && scan_code < KEY_MAX ? _keyboard_common_names[scan_code] : "";
}

std::string key_names(const Bindings &bindings, Command command)
{
    std::string text;
    for (int key : bindings.keys[index_of(command)]) {
        if (!key)
            continue;
        // The separator goes before each name but the first, so skipped slots leave no stray " or
        // ".
        if (!text.empty())
            text += " or ";
        text += _keyboard_common_names[key];
    }
    return text;
}
