// When the game asks the window system who has the keyboard focus: a wait
// looks at the keys every millisecond, and a question is a few round trips
// to the X server. The clock here is the test's own.
#include "core/focus_watch.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A wait's looks, one a millisecond from start_ms for ms milliseconds, with
// nothing reported; the times at which the game asked.
std::vector<long long> questions_over(FocusWatch &watch, long long start_ms, int ms)
{
    std::vector<long long> asked;
    for (long long now = start_ms; now < start_ms + ms; now++)
        if (focus_question_due(watch, false, false, now))
            asked.push_back(now);
    return asked;
}

TEST(FocusWatch, NobodyGivingTheFocusAfterASwitchIsAskedAboutTenTimesASecond)
{
    FocusWatch watch;
    await_focus(watch);
    const std::vector<long long> asked = questions_over(watch, 1000, 5000);
    // Without a window manager nobody ever answers: the menu's wait asked at
    // every look (5,000 times in these 5 s), three round trips each.
    ASSERT_EQ(asked.size(), 50u);
    EXPECT_EQ(asked.front(), 1000) << "not asked at the first look after the switch";
    for (size_t i = 1; i < asked.size(); i++)
        EXPECT_EQ(asked[i] - asked[i - 1], focus_question_interval_ms) << "question " << i;
    // Still asking: another program's window taking the focus, which sends
    // the game no event while it never had the focus, is seen within 0.1 s.
    EXPECT_TRUE(watch.awaiting);
    EXPECT_TRUE(focus_lost_by(watch, FocusHolder::Other));
}

TEST(FocusWatch, ReportedChangesAreAskedAboutAtOnce)
{
    struct Case {
        const char *what;
        bool awaiting;
        bool loss_seen, gain_seen;
        bool asked;
    } cases[] = {
        {"a gain while the focus is awaited", true, false, true, true},
        {"a loss while the focus is awaited", true, true, false, true},
        {"a loss once the game had the focus", false, true, false, true},
        // A window entered by the pointer while the focus follows it tells
        // of a gain, and the holder then is nobody: no loss to ask about.
        {"a gain once the game had the focus", false, false, true, false},
        {"nothing once the game had the focus", false, false, false, false},
    };
    for (const Case &c : cases) {
        FocusWatch watch;
        await_focus(watch);
        ASSERT_TRUE(focus_question_due(watch, false, false, 0));
        if (!c.awaiting)
            focus_lost_by(watch, FocusHolder::Game);
        EXPECT_EQ(focus_question_due(watch, c.loss_seen, c.gain_seen, 1), c.asked) << c.what;
        // Once the game had the focus, nothing but a loss is ever asked about.
        if (!c.awaiting) {
            EXPECT_TRUE(questions_over(watch, 2, 1000).empty()) << c.what;
        }
    }
}

TEST(FocusWatch, TheAnswersWhileAwaitedAndAfter)
{
    struct Case {
        const char *what;
        bool awaiting;
        FocusHolder holder;
        bool lost;
        bool still_awaiting;
    } cases[] = {
        {"the game's new window", true, FocusHolder::Game, false, false},
        {"nobody yet", true, FocusHolder::Nobody, false, true},
        {"another program's window at once", true, FocusHolder::Other, true, false},
        {"the game's window still", false, FocusHolder::Game, false, false},
        {"nobody, after the game had it", false, FocusHolder::Nobody, true, false},
        {"another program's window", false, FocusHolder::Other, true, false},
    };
    for (const Case &c : cases) {
        FocusWatch watch;
        if (c.awaiting)
            await_focus(watch);
        EXPECT_EQ(focus_lost_by(watch, c.holder), c.lost) << c.what;
        EXPECT_EQ(watch.awaiting, c.still_awaiting) << c.what;
    }
}

TEST(FocusWatch, ASwitchAsksAtItsFirstLookAgain)
{
    FocusWatch watch;
    await_focus(watch);
    ASSERT_TRUE(focus_question_due(watch, false, false, 0));
    focus_lost_by(watch, FocusHolder::Game);
    // A switch 30 ms later, well inside the interval of the last question.
    await_focus(watch);
    EXPECT_TRUE(focus_question_due(watch, false, false, 30));
    EXPECT_FALSE(focus_question_due(watch, false, false, 31));
    EXPECT_TRUE(focus_question_due(watch, false, false, 130));
}

}  // namespace
