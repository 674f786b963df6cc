/*
 * Runs the menus against scripted keys and checks what they return, which sounds they ask for and
 * which pixels they leave in back_buffer. Keys reach a menu in two ways: type_ahead fills the
 * buffer before the menu starts, and feed_keys hands over presses while it waits. The table covers
 * the main and difficulty menus by item number, counted from 0 at the top; the later tests look at
 * drawings, leftover keys and the network menu. The keyboard, played_effects and the random script
 * are shared, so the fixture resets them before each test.
 */
#include "effect_recorder.h"
#include "key_feeder.h"
#include "screen_check.h"
#include "screens/menus.h"
#include "scripted_random.h"
#include "core/program_state.h"

#include <algorithm>
#include <allegro.h>
#include <gtest/gtest.h>

namespace {

int menu_sounds()
{
    return static_cast<int>(std::count(played_effects.begin(), played_effects.end(), Effect::MenuKey));
}

struct MenuCase {
    const char *name;
    bool main;
    std::vector<int> typed_ahead;  // waiting in the buffer when the menu starts
    std::vector<int> pressed;      // pressed one by one while the menu waits
    int result;
    // One for each move and one for the confirming ENTER, so DOWN then ENTER makes 2. Ignored keys
    // add nothing.
    int sounds;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const MenuCase &c, std::ostream *os)
{
    *os << c.name;
}

class Menu : public testing::TestWithParam<MenuCase> {
  protected:
    void SetUp() override
    {
        reset_keyboard();
        played_effects.clear();
        // The main menu draws random numbers for its title colour, so a script left by an earlier
        // test would feed into this one.
        stop_scripting();
    }
    void TearDown() override { reset_keyboard(); }
};

TEST_P(Menu, MovesTheHighlightAndReturnsTheItemChosenWithEnter)
{
    const MenuCase &c = GetParam();
    type_ahead(c.typed_ahead);
    feed_keys(c.pressed);
    int result = c.main ? main_menu() : difficulty_menu();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(menu_sounds(), c.sounds);
    EXPECT_EQ(played_effects.size(), static_cast<size_t>(c.sounds))
        << "the menus play nothing else";
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, Menu,
    testing::Values(
        MenuCase{"enter_first_chooses_the_first_item", true, {}, {KEY_ENTER}, 0, 1},
        MenuCase{"down_then_enter", true, {}, {KEY_DOWN, KEY_ENTER}, 1, 2},
        MenuCase{"up_from_the_first_wraps_to_exit", true, {}, {KEY_UP, KEY_ENTER}, 6, 2},
        MenuCase{"down_from_exit_wraps_to_the_first", true, {},
                 {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER},
                 0, 8},
        MenuCase{"other_keys_are_silent_and_move_nothing", true, {},
                 {KEY_LEFT, KEY_RIGHT, KEY_ESC, KEY_A, KEY_ENTER_PAD, KEY_8_PAD, KEY_2_PAD,
                  KEY_DOWN, KEY_ENTER},
                 1, 2},
        MenuCase{"difficulty_up_wraps_to_impossible", false, {}, {KEY_UP, KEY_ENTER}, 3, 2},
        MenuCase{"difficulty_down_wraps_to_easy", false, {},
                 {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, 0, 5},
        MenuCase{"difficulty_hard", false, {}, {KEY_DOWN, KEY_DOWN, KEY_ENTER}, 2, 3},
        // Presses left from before: the first is read, a move empties the rest.
        MenuCase{"a_waiting_move_empties_the_buffer", true, {KEY_DOWN, KEY_UP, KEY_UP},
                 {KEY_ENTER}, 1, 2},
        MenuCase{"a_waiting_other_key_empties_the_buffer", true, {KEY_LEFT, KEY_DOWN},
                 {KEY_ENTER}, 0, 1},
        MenuCase{"a_waiting_enter_chooses_at_once", true, {KEY_ENTER}, {}, 0, 1}),
    [](const testing::TestParamInfo<MenuCase> &info) { return std::string(info.param.name); });
// clang-format on

class MenuScreen : public Menu {};

TEST_F(MenuScreen, TheConfirmingEnterLeavesLaterPressesInTheBuffer)
{
    type_ahead({KEY_ENTER, KEY_W, KEY_ENTER});
    EXPECT_EQ(difficulty_menu(), 0);
    // Two presses are left after the menu took its ENTER. Reading W takes it out of the buffer, so
    // the count below is 1 and the two checks cannot be swapped.
    EXPECT_EQ(first_waiting_key(), KEY_W);
    EXPECT_EQ(keys_waiting(), 1);
}

TEST_F(MenuScreen, EveryCallStartsOnTheFirstItem)
{
    feed_keys({KEY_DOWN, KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(main_menu(), 2);
    feed_keys({KEY_ENTER});
    // The first call ended on item 2; a lone ENTER now gives 0, so no position is carried over.
    EXPECT_EQ(main_menu(), 0);
}

TEST_F(MenuScreen, DrawsTheItemsCentredWithTheHighlightInRed)
{
    feed_keys({KEY_DOWN, KEY_ENTER});
    main_menu();
    // The last drawing, from before ENTER, has the second item highlighted.
    std::vector<ExpectedLine> lines = {
        {180, "New Game (1 Player)", 0, 200, 0},
        {195, "New Game (2 Players)", 200, 0, 0},
        {210, "New Game (0 Players)", 0, 200, 0},
        {225, "Network Game", 0, 200, 0},
        {240, "Credits", 0, 200, 0},
        {255, "Help", 0, 200, 0},
        {270, "Exit", 0, 200, 0},
    };
    // The title is the only other thing on the screen: blank it out for the comparison.
    rectfill(back_buffer, 0, 0, 639, 30, 0);
    // Items sit 15 rows apart from y = 180, so Exit, item 6, is at 180 + 6 * 15 = 270.
    EXPECT_EQ(pixels_unlike_lines(back_buffer, lines), 0);
}

TEST_F(MenuScreen, TheNetworkMenuIsTheOneESCLeaves)
{
    struct Case {
        std::vector<int> pressed;
        int result;
    };
    // With two items, UP and DOWN from the first both lead to Join a Game. ESC ends this menu,
    // while the main menu ignores it.
    const Case cases[] = {{{KEY_ENTER}, HostGame},
                          {{KEY_DOWN, KEY_ENTER}, JoinGame},
                          {{KEY_UP, KEY_ENTER}, JoinGame},
                          {{KEY_A, KEY_LEFT, KEY_ENTER}, HostGame},
                          {{KEY_DOWN, KEY_ESC}, LeaveNetworkMenu}};
    for (const Case &c : cases) {
        feed_keys(c.pressed);
        EXPECT_EQ(network_menu(), c.result) << c.pressed.size() << " keys";
    }
    feed_keys({KEY_DOWN, KEY_ENTER});
    network_menu();
    EXPECT_EQ(pixels_unlike_lines(back_buffer, {{180, "Host a Game", 0, 200, 0},
                                                {195, "Join a Game", 200, 0, 0}}),
              0);
}

TEST_F(MenuScreen, TheDifficultyMenuShowsItsFourItemsAndNoTitle)
{
    feed_keys({KEY_UP, KEY_ENTER});
    difficulty_menu();
    // The whole screen is compared, with nothing blanked first, so a stray title would count as
    // unlike pixels.
    EXPECT_EQ(pixels_unlike_lines(back_buffer, {{180, "Easy", 0, 200, 0},
                                                {195, "Medium", 0, 200, 0},
                                                {210, "Hard", 0, 200, 0},
                                                {225, "Impossible", 200, 0, 0}}),
              0);
}

TEST_F(MenuScreen, TheTitleTakesANewColourAtEveryRedrawBlueDrawnFirst)
{
    // Two drawings: the first with (blue 1, green 2, red 3), the second with
    // (blue 40, green 80, red 120).
    script_draws({1, 2, 3, 40, 80, 120});
    // LEFT moves nothing but still causes a redraw, and ENTER returns without one. That makes two
    // drawings of three draws each, which the used-up script below confirms.
    feed_keys({KEY_LEFT, KEY_ENTER});
    EXPECT_EQ(main_menu(), 0);
    EXPECT_EQ(draws_left(), 0);
    // The script gives blue, green, red, while makecol takes red, green, blue, so 40, 80, 120 turn
    // round.
    int title = makecol(120, 80, 40);
    int title_pixels = pixels_in_band(back_buffer, 20, 8, title);
    EXPECT_GT(title_pixels, 0);
    EXPECT_EQ(getpixel(back_buffer, 9, 24), 0);  // it starts at x = 10
    // Nothing else shares the title's rows.
    int other = 0;
    for (int y = 20; y < 28; y++)
        for (int x = 0; x < 640; x++)
            other += getpixel(back_buffer, x, y) != 0 && getpixel(back_buffer, x, y) != title;
    EXPECT_EQ(other, 0);
    stop_scripting();
}

}  // namespace
