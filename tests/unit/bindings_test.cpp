// The player's keys and pad buttons from the settings file: what each line
// binds, and which lines are left out with a word to the player.
#include "input/bindings.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// One row of the BindingLines table: the settings lines to read, then what one command ends up
// with. A row looks at a single command, so a clash takes two rows: with key_music and key_pause
// both set to X, one row expects Music to hold KEY_X and the other expects Pause to keep KEY_P.
struct Case {
    const char *name;
    Lines lines;
    Command command;  // whose keys are then
    // Expected keys in the order the line gives them. A refused line leaves the default whole:
    // "Q,,R" for key_pause gives KEY_P, not Q and R.
    std::vector<int> keys;
    // Tells a refused line from one that was never there, since both leave the default keys: "PP"
    // for key_pause still gives KEY_P, but with one problem.
    int problems;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failure shows the struct's raw bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Drops the empty slots, which hold 0 (Allegro's key codes start at 1), and keeps the order of the
// rest, so a row can list just the keys it expects.
std::vector<int> keys_of(const Bindings &b, Command command)
{
    std::vector<int> keys;
    for (int key : b.keys[index_of(command)])
        if (key)
            keys.push_back(key);
    return keys;
}

class BindingLines : public testing::TestWithParam<Case> {};

TEST_P(BindingLines, BindWhatTheySayOrKeepTheDefaultAndSaySo)
{
    const Case &c = GetParam();
    std::vector<std::string> problems;
    const Bindings b = bindings_from(c.lines, problems);
    EXPECT_EQ(keys_of(b, c.command), c.keys);
    EXPECT_EQ(static_cast<int>(problems.size()), c.problems);
    for (const std::string &problem : problems)
        EXPECT_EQ(problem.find('\n'), std::string::npos) << "one line each";
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BindingLines, testing::Values(
    Case{"none_the_defaults", {}, Command::Choose, {KEY_ENTER}, 0},
    Case{"defaults_of_the_paddles", {}, Command::RightPaddleUp, {KEY_W}, 0},
    Case{"azerty_z_for_w", {{"key_right_paddle_up", "Z"}}, Command::RightPaddleUp, {KEY_Z}, 0},
    Case{"names_in_any_case", {{"key_pause", "f12"}}, Command::Pause, {KEY_F12}, 0},
    Case{"allegro_prefix", {{"key_music", "KEY_N"}}, Command::Music, {KEY_N}, 0},
    Case{"two_keys", {{"key_choose", "ENTER, SPACE"}}, Command::Choose, {KEY_ENTER, KEY_SPACE}, 0},
    Case{"unknown_key", {{"key_pause", "PP"}}, Command::Pause, {KEY_P}, 1},
    Case{"empty_key_between_commas", {{"key_pause", "Q,,R"}}, Command::Pause, {KEY_P}, 1},
    Case{"too_many_keys", {{"key_pause", "A,B,C,D,E"}}, Command::Pause, {KEY_P}, 1},
    Case{"unknown_binding", {{"key_jump", "J"}}, Command::Pause, {KEY_P}, 1},
    Case{"clash_with_a_paddle", {{"key_pause", "W"}}, Command::Pause, {KEY_P}, 1},
    Case{"paddle_clashing_with_pause", {{"key_right_paddle_up", "P"}}, Command::RightPaddleUp,
         {KEY_W}, 1},
    Case{"the_later_line_gives_way", {{"key_music", "X"}, {"key_pause", "X"}}, Command::Music,
         {KEY_X}, 1},
    Case{"the_later_line_kept_its_default", {{"key_music", "X"}, {"key_pause", "X"}},
         Command::Pause, {KEY_P}, 1},
    Case{"swapped_pairs_do_not_clash", {{"key_left_paddle_up", "W"}, {"key_right_paddle_up", "UP"}},
         Command::LeftPaddleUp, {KEY_W}, 0},
    Case{"other_screen_no_clash", {{"key_menu_up", "W"}}, Command::MenuUp, {KEY_W}, 0},
    Case{"same_key_both_paddles", {{"key_right_paddle_down", "DOWN"}}, Command::RightPaddleDown,
         {KEY_S}, 1}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });
// clang-format on

TEST(PadLines, TakeNumbersInRangeAndLeaveTheRest)
{
    std::vector<std::string> problems;
    // The number 9 is taken for pad_pause, spaces around it and all, but refused for pad_dpad: the
    // range depends on the setting.
    const Bindings b = bindings_from({{"pad_choose", "1"}, {"pad_pause", " 9 "},
                                      {"pad_back", "x"}, {"pad_dpad", "9"}, {"pad_stick", "-1"}},
                                     problems);
    // The refused settings are compared with the defaults themselves, so this test holds if a
    // default is changed.
    const Bindings d = default_bindings();
    EXPECT_EQ(b.choose_button, 1);
    EXPECT_EQ(b.pause_button, 9);
    EXPECT_EQ(b.back_button, d.back_button);
    EXPECT_EQ(b.dpad_stick, d.dpad_stick);
    EXPECT_EQ(b.stick, d.stick);
    EXPECT_EQ(problems.size(), 3u);
}

TEST(KeyNames, AsThePlayerReadsThem)
{
    std::vector<std::string> problems;
    const Bindings b = bindings_from({{"key_choose", "ENTER, SPACE"}}, problems);
    // The names come joined by "or" in the order of the settings line, not with its comma.
    EXPECT_EQ(key_names(b, Command::Choose), "ENTER or SPACE");
    EXPECT_EQ(setting_name(Command::LeftPaddleUp), "key_left_paddle_up");
}

}  // namespace
