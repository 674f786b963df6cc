#include "screens/net_screens.h"

#include "core/address.h"
#include "core/colours.h"
#include "core/display.h"
#include "core/player_keys.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/waits.h"
#include "input/input.h"
#include "input/keyboard.h"
#include "net/lan_finder.h"
#include "net/meet_code.h"
#include "screens/screen_text.h"

#include <algorithm>
#include <allegro.h>

void show_network_lines(const std::vector<std::string> &lines)
{
    clear_to_black();
    int row = 0;
    // An empty string still takes a row, which is how callers leave gaps.
    for (const std::string &line : lines)
        textout_centre_ex(back_buffer, font, line.c_str(), text_centre_x, line_y(row++),
                          packed(text_green), -1);
    present_back_buffer();
}

namespace {

bool may_type(int character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '.' || character == '-' ||
           character == ':';
}

// The next key or pad's press, or false when none came within wait_ms: the
// list of games is kept fresh between.
bool typed_press_within(int wait_ms, Press &press)
{
    for (int waited = 0; waited <= wait_ms; waited++) {
        poll_input();
        skip_anywhere_presses();
        drop_pause_requests();
        if (quit_requested()) {
            press = Press{true, 0, PadIntent::AnyButton};
            return true;
        }
        if (keypressed()) {
            press = Press{false, readkey(), PadIntent::AnyButton};
            return true;
        }
        PadIntent intent;
        if (take_pad_press(intent)) {
            press = Press{false, 0, intent};
            return true;
        }
        rest(1);
    }
    return false;
}

std::string listed_line(const LanGame &game)
{
    return game.name + "  " +
           (game.code.empty() ? std::string("(no code yet)") : shown_meet_code(game.code));
}

// The screen: the list's lines (the chosen one red), then the field's.
void show_join_screen(const std::string &text, const char *what, const std::vector<LanGame> &games,
                      int chosen)
{
    std::vector<std::string> lines = {"Join a Game", ""};
    const int first_game = 3;
    if (!games.empty()) {
        lines.push_back("Games on this network (UP and DOWN choose one):");
        for (const LanGame &game : games)
            lines.push_back(listed_line(game));
        lines.push_back("");
    }
    lines.insert(lines.end(), {what, "", text + "_", "", "Press ENTER to join, ESC to go back."});
    clear_to_black();
    for (int row = 0; row < static_cast<int>(lines.size()); row++) {
        const bool red = chosen >= 0 && row == first_game + chosen;
        textout_centre_ex(back_buffer, font, lines[row].c_str(), text_centre_x, line_y(row),
                          packed(red ? highlight_red : text_green), -1);
    }
    present_back_buffer();
}

// Each game the first time it is heard, with how long the look took.
void report_new_games(const std::vector<LanGame> &games, std::vector<LanGame> &told,
                      uint32_t began_ms)
{
    for (const LanGame &g : games) {
        bool known = false;
        for (const LanGame &t : told)
            known = known || (t.ip == g.ip && t.port == g.port);
        if (known || told.size() >= 4 * lan_most_games)
            continue;
        told.push_back(g);
        report("heard %s (code %s) at %s:%d on the same network, %u ms after the look began",
               g.name.c_str(), g.code.empty() ? "none yet" : shown_meet_code(g.code).c_str(),
               lan_address_text(g.ip).c_str(), g.port, g.heard_ms - began_ms);
    }
}

JoinPick pick_with_letters(std::string &text, bool codes_too, bool look, LanGame &game)
{
    const size_t longest = longest_host_name + 6;  // and ":65535"
    const char *what = codes_too ? "Host name or address (and :port, if not 7007), or a code:"
                                 : "Host name or address (and :port, if not 7007):";
    std::string host;
    int port = 0;
    if (look && !read_host_address(text, host, port))
        port = 0;
    const uint32_t began_ms = lan_now_ms();
    if (look)
        start_lan_finder(port);
    std::vector<LanGame> told;
    int chosen = -1;  // -1: the field
    bool changed = true;
    for (;;) {
        if (look && lan_finder_goes_on())
            changed = true;
        const std::vector<LanGame> &games = lan_games();
        report_new_games(games, told, began_ms);
        if (chosen >= static_cast<int>(games.size()))
            chosen = static_cast<int>(games.size()) - 1;
        if (changed)
            show_join_screen(text, what, look ? games : std::vector<LanGame>(), chosen);
        changed = false;
        Press press;
        if (!typed_press_within(look ? 20 : 1000, press))
            continue;
        changed = true;
        if (press.quit)
            return JoinPick::Back;
        Command command = Command::Pause;
        const int character = press.key_value & 0xff;
        if (press.key_value && menu_command_of_key(press.key_value, command) &&
            (command == Command::MenuUp || command == Command::MenuDown) && may_type(character))
            command = Command::Pause;  // a letter bound to a menu key types
        if (!press.key_value) {
            if (press.pad == PadIntent::Choose)
                command = Command::Choose;
            else if (press.pad == PadIntent::Back)
                command = Command::Back;
            else if (press.pad == PadIntent::Up)
                command = Command::MenuUp;
            else if (press.pad == PadIntent::Down)
                command = Command::MenuDown;
            else
                continue;
        }
        const int count = look ? static_cast<int>(games.size()) : 0;
        if (command == Command::Choose) {
            if (chosen < 0)
                return JoinPick::Typed;
            game = games[chosen];
            return JoinPick::Listed;
        }
        if (command == Command::Back)
            return JoinPick::Back;
        if (command == Command::MenuUp && count) {
            chosen = chosen < 0 ? count - 1 : std::max(0, chosen - 1);
        } else if (command == Command::MenuDown && chosen >= 0) {
            chosen = chosen + 1 < count ? chosen + 1 : -1;
        } else if (command == Command::MenuUp || command == Command::MenuDown) {
        } else if ((press.key_value >> 8) == KEY_BACKSPACE) {
            if (!text.empty())
                text.pop_back();
            chosen = -1;
        } else if (may_type(character) && text.size() < longest) {
            text += static_cast<char>(character);
            chosen = -1;
        }
    }
}

}  // namespace

JoinPick pick_game_to_join(std::string &text, bool codes_too, bool look_on_network, LanGame &game)
{
    // A code has M and P in its alphabet, and host names have them too.
    let_keys_type(true);
    const JoinPick pick = pick_with_letters(text, codes_too, look_on_network, game);
    let_keys_type(false);
    if (look_on_network)
        stop_lan_finder();
    return pick;
}
