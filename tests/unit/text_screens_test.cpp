/*
 * Runs the credits, help and result screens and compares what they leave in the back buffer with
 * the expected lines of text. The screens block until they get a key, so each test queues its keys
 * beforehand or has a timer deliver them. What remains in the key buffer afterwards shows which
 * presses a screen took. Keyboard state and the recorded effects are global, so the fixture clears
 * them around the tests.
 */
#include "effect_recorder.h"
#include "key_feeder.h"
#include "screen_check.h"
#include "screens/info_screens.h"
#include "screens/result_screens.h"
#include "core/program_state.h"

#include <allegro.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {

class TextScreen : public testing::Test {
  protected:
    void SetUp() override
    {
        reset_keyboard();
        played_effects.clear();
    }
    // An ENTER left held in the global key array would end the next result screen's wait at once.
    void TearDown() override { reset_keyboard(); }

    void expect_screen(const std::vector<ExpectedLine> &lines)
    {
        EXPECT_EQ(pixels_unlike_lines(back_buffer, lines), 0);
    }
};

const ExpectedLine press_enter = {195, "Press enter to continue.", 0, 200, 0};

TEST_F(TextScreen, CreditsShowTwoGreenLinesAndEndOnAnyKey)
{
    // Q comes first to show that a key other than ENTER ends the screen; the ENTER behind it must
    // stay queued.
    type_ahead({KEY_Q, KEY_ENTER});
    show_credits();
    expect_screen({{180, "Programming and Graphics made by Orin Maskelle.", 0, 200, 0},
                   {195, "Music and sound effects made by various authors.", 0, 200, 0}});
    EXPECT_EQ(first_waiting_key(), KEY_ENTER) << "one key taken, the oldest";
    EXPECT_TRUE(played_effects.empty());
}

TEST_F(TextScreen, HelpShowsRedHeadingsAndGreenControls)
{
    feed_keys({KEY_SPACE});
    show_help();
    expect_screen({{180, "*** Player vs Computer ***", 220, 0, 0},
                   {195, "Move paddle up -> W or Up Arrow", 0, 200, 0},
                   {210, "Move paddle down -> S or Down Arrow", 0, 200, 0},
                   {240, "*** Player vs Player ***", 220, 0, 0},
                   {255, "Move Paddle One Up -> Up Arrow", 0, 200, 0},
                   {270, "Move Paddle One Down -> Down Arrow", 0, 200, 0},
                   {285, "Move Paddle Two Up -> W", 0, 200, 0},
                   {300, "Move Paddle Two Down -> S", 0, 200, 0},
                   // The game's own keys and the pads, below.
                   {330, "*** Anywhere ***", 220, 0, 0},
                   {345, "Pause a match -> P", 0, 200, 0},
                   {360, "Music off or on -> M", 0, 200, 0},
                   {375, "Fullscreen or window -> F11 or Alt+Enter", 0, 200, 0},
                   {405, "*** Gamepads ***", 220, 0, 0},
                   {420, "Move -> stick or D-pad; pad 2 steers Paddle Two", 0, 200, 0},
                   {435, "Choose -> A, pause -> Start, leave -> hold Back", 0, 200, 0}});
    EXPECT_EQ(keys_waiting(), 0);
}

struct ResultCase {
    const char *name;
    MatchMode mode;
    PaddleSide loser;
    const char *line;
};

// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const ResultCase &c, std::ostream *os)
{
    *os << c.name;
}

// TextScreen already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ResultScreen : public TextScreen, public testing::WithParamInterface<ResultCase> {};

TEST_P(ResultScreen, NamesTheWinnerOfTheModeAndTakesOneKeyAfterEnter)
{
    const ResultCase &c = GetParam();
    // Held before the call, so the wait for ENTER ends without a timer.
    key[KEY_ENTER] = 1;
    type_ahead({KEY_UP, KEY_ENTER});
    show_match_result(c.mode, c.loser);
    expect_screen({{180, c.line, 0, 200, 0}, press_enter});
    EXPECT_EQ(first_waiting_key(), KEY_ENTER) << "the oldest press is the one taken";
    EXPECT_TRUE(played_effects.empty());
}

// One case per line, read as a table.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ResultScreen,
    testing::Values(ResultCase{"one_player_left_loses", OnePlayer, Left, "Sorry, you lose!"},
                    ResultCase{"one_player_right_loses", OnePlayer, Right, "You win!"},
                    ResultCase{"two_players_left_loses", TwoPlayers, Left, "Player 2 Wins!"},
                    ResultCase{"two_players_right_loses", TwoPlayers, Right, "Player 1 Wins!"},
                    ResultCase{"no_players_left_loses", NoPlayers, Left, "Computer 2 wins!"},
                    ResultCase{"no_players_right_loses", NoPlayers, Right, "Computer 1 wins!"}),
    [](const testing::TestParamInfo<ResultCase> &info) { return std::string(info.param.name); });
// clang-format on

std::atomic<bool> enter_pressed{false};

// Timer callback. The key is marked held last, since that releases the waiting screen: by then the
// flag is set and the second press is in the buffer, as the test checks. The simulated key has its
// scancode in the high byte and ASCII 13 in the low one.
void press_enter_later()
{
    enter_pressed = true;
    simulate_keypress(KEY_ENTER << 8 | 13);
    key[KEY_ENTER] = 1;
}

TEST_F(TextScreen, AResultScreenWaitsForEnterHeldNotForAnEarlierPress)
{
    // An ENTER pressed and released before the screen sits in the buffer but
    // does not end the wait: only the key held down does.
    type_ahead({KEY_ENTER});
    enter_pressed = false;
    // The callback repeats every 300 ms until removed; another call would queue one more ENTER and
    // upset the count below.
    install_int(press_enter_later, 300);
    show_player_wins(1);
    remove_int(press_enter_later);
    // Had the queued ENTER ended the wait, the screen would have returned before the timer fired
    // and this would be false.
    EXPECT_TRUE(enter_pressed.load());
    expect_screen({{180, "Player 1 Wins!", 0, 200, 0}, press_enter});
    EXPECT_EQ(keys_waiting(), 1) << "the earlier ENTER was taken, the later one waits";
}

}  // namespace
