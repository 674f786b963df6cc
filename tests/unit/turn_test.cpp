// The turn's own duties, in-process under a private X server with the game's
// keyboard callbacks: the duties registered run at every pass, in order,
// until removed; P and M act, or not, as each kind of pass says; and every
// wait, menu and screen sees the player quit, at its first pass or later.
// Quitting is never undone, so each quitting case runs in a process of its
// own (a death test, the program started again for it).
#include "core/display.h"
#include "core/program_state.h"
#include "core/run_settings.h"
#include "core/turn.h"
#include "core/waits.h"
#include "input/input.h"
#include "screens/info_screens.h"
#include "screens/menus.h"
#include "screens/result_screens.h"

#include <allegro.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

std::string done;

void duty_a(void *)
{
    done += 'a';
}

void duty_b(void *)
{
    done += 'b';
}

// Removes b at its own pass.
void duty_removing_b(void *)
{
    done += 'r';
    remove_turn_duty(duty_b, nullptr);
}

void passes(int count)
{
    Turn turn = start_turns();
    for (int i = 0; i < count; i++)
        ASSERT_TRUE(take_turn(turn));
    EXPECT_EQ(turn.passes, count);
}

TEST(Turn, ARegisteredDutyRunsAtEveryPassInOrderUntilRemoved)
{
    done.clear();
    passes(2);
    EXPECT_EQ(done, "") << "no duty before one is added";
    add_turn_duty(duty_a, nullptr);
    add_turn_duty(duty_b, nullptr);
    passes(3);
    EXPECT_EQ(done, "ababab");
    done.clear();
    remove_turn_duty(duty_a, nullptr);
    passes(2);
    EXPECT_EQ(done, "bb");
    // A duty is known by its function and its context together.
    done.clear();
    int context = 0;
    remove_turn_duty(duty_b, &context);
    passes(1);
    EXPECT_EQ(done, "b");
    remove_turn_duty(duty_b, nullptr);
    done.clear();
    passes(2);
    EXPECT_EQ(done, "");
}

TEST(Turn, ADutyRemovedDuringAPassIsNotDoneAgain)
{
    done.clear();
    add_turn_duty(duty_removing_b, nullptr);
    add_turn_duty(duty_b, nullptr);
    add_turn_duty(duty_a, nullptr);
    passes(2);
    EXPECT_EQ(done, "rara") << "b removed before its turn in the same pass";
    remove_turn_duty(duty_removing_b, nullptr);
    remove_turn_duty(duty_a, nullptr);
}

// A press and release as Allegro's keyboard thread reports them, apart from
// the last: a press that soon after a release is taken for X repeating a key.
void tap(int scan_code)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    keyboard_lowlevel_callback(scan_code);
    keyboard_lowlevel_callback(scan_code | 0x80);
}

TEST(Turn, PIsAPauseOnlyWhereThePassTakesPauses)
{
    struct Case {
        const char *name;
        Pauses pauses;
        bool asked;
    };
    for (const Case &c : {Case{"dropped outside a match", Pauses::Dropped, false},
                          Case{"taken in play", Pauses::Taken, true},
                          Case{"taken while paused", Pauses::Paused, true}}) {
        Turn turn = start_turns(AnywhereKeys::Act, c.pauses);
        ASSERT_TRUE(take_turn(turn));
        EXPECT_FALSE(turn.pause_asked) << c.name << ": nothing pressed yet";
        tap(KEY_P);
        ASSERT_TRUE(take_turn(turn));
        EXPECT_EQ(turn.pause_asked, c.asked) << c.name;
        // Either way the press is used up: the next pass of any kind sees none.
        Turn in_play = start_turns(AnywhereKeys::Act, Pauses::Taken);
        ASSERT_TRUE(take_turn(in_play));
        EXPECT_FALSE(in_play.pause_asked) << c.name << ": the same P seen twice";
    }
}

TEST(Turn, MSwitchesTheMusicExceptWhereThePlayerTypes)
{
    const bool before = music_on();
    Turn typing = start_turns(AnywhereKeys::Letters);
    tap(KEY_M);
    ASSERT_TRUE(take_turn(typing));
    EXPECT_EQ(music_on(), before) << "M is a letter while typing";
    Turn menu = start_turns();
    ASSERT_TRUE(take_turn(menu));
    EXPECT_EQ(music_on(), before) << "the M typed is not acted on later";
    tap(KEY_M);
    ASSERT_TRUE(take_turn(menu));
    EXPECT_EQ(music_on(), !before);
    tap(KEY_M);
    ASSERT_TRUE(take_turn(menu));
    EXPECT_EQ(music_on(), before);
}

// Quitting from any wait: the player quits at the quitting pass (1: before
// the wait began; 3: while it waits) by a registered duty, as the close
// button's callback would between two passes; the wait returns at that pass
// with what it gives for quitting.
int passes_seen = 0;
int quit_at_pass = 0;

void count_and_quit(void *)
{
    if (++passes_seen == quit_at_pass)
        request_quit(quit_as_exit);
}

struct QuitCase {
    const char *name;
    std::function<bool()> wait;  // true when it returned as for quitting
};

void PrintTo(const QuitCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuitFrom : public testing::TestWithParam<QuitCase> {};

TEST_P(QuitFrom, AnyWaitAtItsFirstPassOrLater)
{
    for (int at : {1, 3}) {
        EXPECT_EXIT(
            {
                clear_keybuf();
                passes_seen = 0;
                quit_at_pass = at;
                add_turn_duty(count_and_quit, nullptr);
                const bool as_quit = GetParam().wait();
                const bool at_that_pass = passes_seen == at;
                std::exit(as_quit && at_that_pass && quit_requested() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << "quit at pass " << at;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Waits, QuitFrom,
    testing::Values(
        QuitCase{"read_key", [] { return read_key() == 0; }},
        QuitCase{"read_press", [] { return read_press().quit; }},
        QuitCase{"read_typed_press", [] { return read_typed_press().quit; }},
        QuitCase{"wait_for_any_press", [] { return !wait_for_any_press(); }},
        QuitCase{"wait_for_enter_held", [] { return wait_for_enter_held() == Answer::Quit; }},
        QuitCase{"wait_while_paused", [] { return !wait_while_paused(); }},
        QuitCase{"main_menu", [] { return main_menu() == NewGameOnePlayer; }},
        QuitCase{"difficulty_menu", [] { return difficulty_menu() == 0; }},
        QuitCase{"network_menu", [] { return network_menu() == HostGame; }},
        QuitCase{"help", [] { show_help(); return true; }},
        QuitCase{"credits", [] { show_credits(); return true; }},
        QuitCase{"result", [] { show_player_wins(1); return true; }},
        QuitCase{"network_result", [] { show_network_result(Left, "a note"); return true; }}),
    [](const testing::TestParamInfo<QuitCase> &info) { return std::string(info.param.name); });
// clang-format on

}  // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The quitting cases start the program again, Allegro and all.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
        return 2;
    install_input({});
    set_color_depth(16);
    // A quitting case's program opens a window beside the first one's picture.
    if (!open_display(DisplayKind::Fullscreen, 1) && !open_display(DisplayKind::Window, 1))
        return 3;
    text_mode(-1);
    back_buffer = create_bitmap(screen_width, screen_height);
    return RUN_ALL_TESTS();
}
