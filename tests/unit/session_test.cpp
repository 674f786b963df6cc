// The network session, the game's own code, over a simulated link and clock:
// two sides that greet, then play over a link that delays, jitters, loses,
// reorders and repeats datagrams, agree on every step; neither runs ahead of
// the other past the guessing limit, even when one starts late; a pause on
// one side stops both, and each still hears the other; a side that leaves is
// heard to leave. Every message goes through the wire format both ways.
#include "net/greeting.h"
#include "net/session.h"
#include "scripted_player.h"
#include "simulated_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <string>

namespace {

// The guest greets, the host answers with the seed: both sides then start the
// same match.
uint32_t greet(Pair &pair)
{
    HostGreeting host = {};
    GuestGreeting guest = {};
    uint32_t host_seed = 0, guest_seed = 0;
    std::string version;
    bool joined[2] = {false, false};
    guest_hears(guest, pair.link_of(1), LinkEvent::Connected, Message{}, 0, guest_seed, version);
    for (int tick = 0; tick < 600 && !(joined[0] && joined[1]); tick++) {
        pair.clock_ms = tick_ms(tick);
        Message m;
        LinkEvent event;
        while ((event = wire_take(&pair.wires[0], m)) != LinkEvent::None)
            joined[0] |= host_hears(host, pair.link_of(0), event, m, pair.clock_ms, host_seed,
                                    version) == HostHeard::Joined;
        while ((event = wire_take(&pair.wires[1], m)) != LinkEvent::None)
            joined[1] |= guest_hears(guest, pair.link_of(1), event, m, pair.clock_ms,
                                     guest_seed, version) == GuestHeard::Joined;
    }
    EXPECT_TRUE(joined[0] && joined[1]) << "the greeting never ended";
    EXPECT_EQ(host_seed, guest_seed);
    // Both sides hold the session's token, and no two sessions share one.
    EXPECT_EQ(std::memcmp(host.token, guest.token, session_token_size), 0);
    static uint8_t last_token[session_token_size] = {};
    EXPECT_NE(std::memcmp(host.token, last_token, session_token_size), 0);
    std::memcpy(last_token, host.token, session_token_size);
    return host_seed;
}

class TwoSides : public ::testing::TestWithParam<LinkCase> {};

TEST_P(TwoSides, AgreeOnEveryStepAndKeepInTime)
{
    const LinkCase link = GetParam();
    Pair pair(link);
    greet(pair);
    // A seed of the test's own, not the greeting's, so that the match is the
    // same at every run.
    const uint32_t seed = 20261216;
    const int steps = 4000;
    ScriptedPlayer players[2] = {ScriptedPlayer(11), ScriptedPlayer(12)};
    std::map<int32_t, uint32_t> sums[2];
    bool started[2] = {false, false};
    int most_lead_after_settling = 0;
    int tick = 0;
    for (; tick < steps * 4; tick++) {
        pair.clock_ms = tick_ms(tick);
        for (int s = 0; s < 2; s++) {
            if (!started[s] && tick >= (s == 1 ? link.late_start_ticks : 0)) {
                pair.start(s, seed);
                started[s] = true;
            }
            if (!started[s])
                continue;
            Session &side = pair.sides[s];
            ASSERT_EQ(take_messages(side, pair.clock_ms), SessionEnd::None) << link.name;
            if (!sit_out_tick(side, pair.clock_ms)) {
                if (wants_own_input(side))
                    give_own_input(side, players[s].next(), pair.clock_ms);
                run_session_step(side, pair.clock_ms);
            }
            send_checksums(side);
            sums[s][side.rollback.confirmed.step] = confirmed_checksum(
                side.rollback, side.rollback.confirmed.step);
            Effect sounds[64];
            take_effects(side.rollback, sounds, 64);
        }
        // The true lead, from the two sides' own counts; after two seconds
        // the time sync has met the sides in the middle.
        if (started[0] && started[1] && tick > 120 + link.late_start_ticks)
            most_lead_after_settling = std::max(
                most_lead_after_settling, std::abs(pair.sides[0].rollback.local_given -
                                                   pair.sides[1].rollback.local_given));
        const MatchRecord &a = pair.sides[0].rollback.confirmed, &b = pair.sides[1].rollback.confirmed;
        if (a.step >= steps && b.step >= steps)
            break;
        if (a.phase == MatchPhase::Over && b.phase == MatchPhase::Over && a.step == b.step)
            break;
    }
    int compared = 0;
    for (const auto &[step, sum] : sums[0]) {
        auto other = sums[1].find(step);
        if (other == sums[1].end())
            continue;
        ASSERT_EQ(sum, other->second) << link.name << ": the sides differ at step " << step;
        compared++;
    }
    EXPECT_GT(compared, 100) << link.name;
    const MatchRecord &a = pair.sides[0].rollback.confirmed, &b = pair.sides[1].rollback.confirmed;
    EXPECT_GT(std::min(a.step, b.step), 500) << link.name << ": hardly a match in " << tick << " ticks";
    if (a.phase == MatchPhase::Over && b.phase == MatchPhase::Over) {
        EXPECT_EQ(a.step, b.step) << link.name << ": the sides ended on different steps";
    }
    // A link's one way, jitter and all, is the most lead it makes once the
    // two have met in the middle; a side can never be more than the guessing
    // limit past what it has heard of the other.
    const int one_way_steps = (link.delay_ms + link.jitter_ms) * 60 / 1000;
    if (one_way_steps < max_steps_ahead) {
        EXPECT_LE(most_lead_after_settling, one_way_steps + 2) << link.name;
    }
    EXPECT_LE(most_lead_after_settling, max_steps_ahead + 1) << link.name;
    for (const Session &side : pair.sides)
        EXPECT_GT(side.round_trip_ms, 2 * link.delay_ms - 1) << link.name << ": the trip measured";
}

const LinkCase links[] = {{"SameMachine", 0, 0, 0, 0, 0},
                          {"Delay50msJitterLossRepeats", 50, 30, 5, 3, 0},
                          {"Delay150msJitterLossRepeats", 150, 50, 5, 3, 0},
                          {"GuestHalfASecondLate", 50, 20, 5, 3, 30}};

std::string link_name(const ::testing::TestParamInfo<LinkCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Links, TwoSides, ::testing::ValuesIn(links), link_name);

// Both sides running side by side, each tick, with no player at all.
void run_ticks(Pair &pair, int &tick, int count)
{
    for (int end = tick + count; tick < end; tick++) {
        pair.clock_ms = tick_ms(tick);
        for (Session &side : pair.sides) {
            take_messages(side, pair.clock_ms);
            if (side.paused) {
                keep_heard(side, pair.clock_ms);
                continue;
            }
            if (!sit_out_tick(side, pair.clock_ms)) {
                if (wants_own_input(side))
                    give_own_input(side, 0, pair.clock_ms);
                run_session_step(side, pair.clock_ms);
            }
        }
    }
}

TEST(Session, APauseStopsBothAndEachStillHearsTheOther)
{
    Pair pair({"Delay50ms", 50, 0, 0, 0, 0});
    greet(pair);
    pair.start(0, 20261216);
    pair.start(1, 20261216);
    int tick = 0;
    run_ticks(pair, tick, 60);
    say_paused(pair.sides[0], true);
    run_ticks(pair, tick, 10);
    ASSERT_TRUE(pair.sides[1].paused) << "the guest never heard the pause";
    const int32_t steps[2] = {pair.sides[0].rollback.match.step, pair.sides[1].rollback.match.step};
    run_ticks(pair, tick, 120);  // two seconds paused
    for (int s = 0; s < 2; s++) {
        EXPECT_EQ(pair.sides[s].rollback.match.step, steps[s]) << "a step ran in the pause";
        EXPECT_FALSE(other_side_quiet(pair.sides[s], pair.clock_ms))
            << "the sides did not hear each other in the pause";
    }
    say_paused(pair.sides[1], false);
    run_ticks(pair, tick, 60);
    for (const Session &side : pair.sides) {
        EXPECT_FALSE(side.paused);
        EXPECT_GT(side.rollback.match.step, steps[0] + 30);
    }
}

TEST(Session, ASideThatStopsIsQuietAndOneThatLeavesIsHeardToLeave)
{
    Pair pair({"Delay50ms", 50, 0, 0, 0, 0});
    greet(pair);
    pair.start(0, 20261216);
    pair.start(1, 20261216);
    int tick = 0;
    run_ticks(pair, tick, 60);
    EXPECT_FALSE(other_side_quiet(pair.sides[0], pair.clock_ms));
    // The guest stops dead: within a moment more than half a second, the
    // host finds it quiet.
    for (int end = tick + 40; tick < end; tick++) {
        pair.clock_ms = tick_ms(tick);
        take_messages(pair.sides[0], pair.clock_ms);
    }
    EXPECT_TRUE(other_side_quiet(pair.sides[0], pair.clock_ms));
    say_leaving(pair.sides[1]);
    pair.clock_ms += 100;
    EXPECT_EQ(take_messages(pair.sides[0], pair.clock_ms), SessionEnd::OtherLeft);
}

struct LeavingCase {
    const char *name;
    LinkCase link;
    bool leavers[2];  // which sides press ESC, at the same tick
    int leave_at_tick;
};

class Leaving : public ::testing::TestWithParam<LeavingCase> {};

// Left with ESC by either side or both at once, on any link: both logs hold
// the same steps, up to the one the Leave named, and so do the replays made
// of the same inputs.
TEST_P(Leaving, BothSidesKeepTheSameStepsUpToTheOneTheLeaveNamed)
{
    const LeavingCase c = GetParam();
    Pair pair(c.link);
    greet(pair);
    pair.clock_ms = 0;  // the ticks below count from 0
    pair.start(0, 20261216);
    pair.start(1, 20261216);
    ScriptedPlayer players[2] = {ScriptedPlayer(31), ScriptedPlayer(32)};
    StepLog logs[2];
    int tick = 0;
    for (; tick < c.leave_at_tick; tick++) {
        pair.clock_ms = tick_ms(tick);
        for (int s = 0; s < 2; s++)
            ASSERT_EQ(play_tick(pair, s, players[s], logs[s]), SessionEnd::None) << c.name;
    }
    // Each leaver says so three times 40 ms apart, hearing what comes, and
    // keeps its steps; the other plays on until the Leave comes.
    bool kept[2] = {false, false};
    for (int s = 0; s < 2; s++)
        if (c.leavers[s])
            say_leaving(pair.sides[s]);
    const uint32_t left_ms = pair.clock_ms;
    for (int copy = 1; copy <= 3; copy++) {
        pair.clock_ms = left_ms + 40 * copy;
        for (int s = 0; s < 2; s++)
            if (c.leavers[s]) {
                take_messages(pair.sides[s], pair.clock_ms);
                say_leaving_again(pair.sides[s]);
            }
    }
    for (int s = 0; s < 2; s++)
        if (c.leavers[s]) {
            logs[s].write_to(pair.sides[s].rollback, steps_kept_at_leaving(pair.sides[s]));
            kept[s] = true;
        }
    for (int more = 0; !(kept[0] && kept[1]) && more < 120; more++, tick++) {
        pair.clock_ms = std::max(pair.clock_ms, tick_ms(tick));
        for (int s = 0; s < 2; s++)
            if (!kept[s] && play_tick(pair, s, players[s], logs[s]) == SessionEnd::OtherLeft) {
                logs[s].write_to(pair.sides[s].rollback, steps_kept_at_leaving(pair.sides[s]));
                kept[s] = true;
            }
    }
    ASSERT_TRUE(kept[0] && kept[1]) << c.name << ": the Leave was never heard";
    for (const Session &side : pair.sides)
        ASSERT_NE(side.rollback.confirmed.phase, MatchPhase::Over) << c.name << ": no match left";
    EXPECT_GT(logs[0].logged, c.leave_at_tick / 2) << c.name << ": hardly a match logged";
    EXPECT_EQ(logs[0].logged, logs[1].logged) << c.name << ": the host logged " << logs[0].logged
                                              << " steps, the guest " << logs[1].logged;
    EXPECT_EQ(logs[0].lines, logs[1].lines) << c.name << ": the logs differ";
    // Where both left at once, the fewer steps named.
    int32_t named = INT32_MAX;
    for (int s = 0; s < 2; s++) {
        if (c.leavers[s])
            named = std::min(named, pair.sides[s].left_at);
    }
    EXPECT_EQ(logs[0].logged, named) << c.name << ": other steps kept than a Leave named";
}

const LeavingCase leavings[] = {
    {"HostSameMachine", {"", 0, 0, 0, 0, 0}, {true, false}, 1000},
    {"GuestSameMachine", {"", 0, 0, 0, 0, 0}, {false, true}, 1000},
    {"HostDelay50msJitterLoss", {"", 50, 30, 5, 3, 0}, {true, false}, 900},
    {"GuestDelay50msJitterLoss", {"", 50, 30, 5, 3, 0}, {false, true}, 900},
    {"GuestDelay150msJitterLoss", {"", 150, 50, 10, 3, 0}, {false, true}, 800},
    {"HostDelay150msJitterLoss", {"", 150, 50, 10, 3, 0}, {true, false}, 700},
    {"BothAtOnceDelay50ms", {"", 50, 20, 5, 0, 0}, {true, true}, 900},
    {"BothAtOnceSameMachine", {"", 0, 0, 0, 0, 0}, {true, true}, 700},
};

std::string leaving_name(const ::testing::TestParamInfo<LeavingCase> &info)
{
    return info.param.name;
}

// Every datagram between the two lost for a while, mid-match, as a firewall
// would: short of the bound both wait and then go on from where they stood,
// agreeing; past it both end the match as lost at the bound.
struct SilenceCase {
    const char *name;
    uint32_t silent_ms;
};

class Silences : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(Silences, AreWaitedOutShortOfTheBoundAndLoseTheMatchAtIt)
{
    const SilenceCase silence = GetParam();
    const bool lost = silence.silent_ms > silence_lost_ms;
    Pair pair({"Delay50msJitterLossRepeats", 50, 20, 5, 3, 0});
    greet(pair);
    pair.clock_ms = 0;  // the ticks below count from 0
    pair.start(0, 20261216);
    pair.start(1, 20261216);
    ScriptedPlayer players[2] = {ScriptedPlayer(21), ScriptedPlayer(22)};
    std::map<int32_t, uint32_t> sums[2];
    SessionEnd ended[2] = {SessionEnd::None, SessionEnd::None};
    uint32_t ended_at[2] = {0, 0};
    const int silence_tick = 300;
    const uint32_t silence_from = tick_ms(silence_tick);
    int32_t before[2] = {0, 0};
    const int ticks = silence_tick + static_cast<int>(silence.silent_ms * 60 / 1000) + 600;
    for (int tick = 0; tick < ticks; tick++) {
        pair.clock_ms = tick_ms(tick);
        if (tick == silence_tick)
            for (int s = 0; s < 2; s++) {
                pair.wires[s].silent_until_ms = silence_from + silence.silent_ms;
                before[s] = pair.sides[s].rollback.confirmed.step;
            }
        for (int s = 0; s < 2; s++) {
            Session &side = pair.sides[s];
            if (ended[s] != SessionEnd::None)
                continue;
            ended[s] = take_messages(side, pair.clock_ms);
            if (ended[s] != SessionEnd::None) {
                ended_at[s] = pair.clock_ms;
                continue;
            }
            if (!sit_out_tick(side, pair.clock_ms)) {
                if (wants_own_input(side))
                    give_own_input(side, players[s].next(), pair.clock_ms);
                run_session_step(side, pair.clock_ms);
            }
            send_checksums(side);
            sums[s][side.rollback.confirmed.step] =
                confirmed_checksum(side.rollback, side.rollback.confirmed.step);
            Effect sounds[64];
            take_effects(side.rollback, sounds, 64);
        }
    }
    for (int s = 0; s < 2; s++) {
        if (lost) {
            EXPECT_EQ(ended[s], SessionEnd::Lost) << silence.name << ": side " << s;
            // The last inputs heard left before the silence, a trip away.
            EXPECT_GE(ended_at[s], silence_from + silence_lost_ms - 200) << silence.name;
            EXPECT_LE(ended_at[s], silence_from + silence_lost_ms + 200) << silence.name;
        } else {
            EXPECT_EQ(ended[s], SessionEnd::None) << silence.name << ": side " << s;
            // Ten seconds of play once it is over.
            EXPECT_GT(pair.sides[s].rollback.confirmed.step, before[s] + 400) << silence.name;
        }
    }
    int compared = 0;
    for (const auto &[step, sum] : sums[0]) {
        auto other = sums[1].find(step);
        if (other == sums[1].end())
            continue;
        ASSERT_EQ(sum, other->second) << silence.name << ": the sides differ at step " << step;
        compared++;
    }
    EXPECT_GT(compared, lost ? 100 : 300) << silence.name;
}

const SilenceCase silences[] = {{"TwoSeconds", 2000},
                                {"EightSeconds", 8000},
                                {"FourteenSeconds", 14000},
                                {"TwentySeconds", 20000}};

std::string silence_name(const ::testing::TestParamInfo<SilenceCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Links, Leaving, ::testing::ValuesIn(leavings), leaving_name);

// A link lost for good: neither hears the other again, and their logs,
// written to what each confirmed, are at most the guessing limit apart and
// agree on every step both have.
TEST(Session, ALostLinkLeavesTheLogsAtMostTheGuessingLimitApart)
{
    for (int delay : {0, 50, 150}) {
        Pair pair({"Lost", delay, delay / 3, 5, 0, 0});
        greet(pair);
        pair.clock_ms = 0;  // the ticks below count from 0
        pair.start(0, 20261216);
        pair.start(1, 20261216);
        ScriptedPlayer players[2] = {ScriptedPlayer(41), ScriptedPlayer(42)};
        StepLog logs[2];
        int tick = 0;
        for (; tick < 900; tick++) {
            pair.clock_ms = tick_ms(tick);
            for (int s = 0; s < 2; s++)
                ASSERT_EQ(play_tick(pair, s, players[s], logs[s]), SessionEnd::None);
        }
        std::deque<Flying> nowhere;
        for (Wire &w : pair.wires) {
            w.inbox.clear();
            w.to_other = &nowhere;  // sent from now on, to nobody
        }
        for (int end = tick + 60; tick < end; tick++) {
            pair.clock_ms = tick_ms(tick);
            for (int s = 0; s < 2; s++)
                play_tick(pair, s, players[s], logs[s]);
        }
        for (int s = 0; s < 2; s++)
            logs[s].write_to(pair.sides[s].rollback, pair.sides[s].rollback.confirmed.step);
        EXPECT_LE(std::abs(logs[0].logged - logs[1].logged), max_steps_ahead + 1)
            << delay << " ms: " << logs[0].logged << " and " << logs[1].logged;
        const size_t both = std::min(logs[0].lines.size(), logs[1].lines.size());
        EXPECT_GT(both, 400u);
        for (size_t i = 0; i < both; i++)
            ASSERT_EQ(logs[0].lines[i], logs[1].lines[i]) << delay << " ms, step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(MidMatch, Silences, ::testing::ValuesIn(silences), silence_name);

// A side whose own loop stood still (a stopped process) past the bound finds
// the other's words waiting: the look after the stall finds nothing, as a
// failed call of ENet's service would, and still the other is not judged
// silent until a look has read what waited.
TEST(Session, ASideThatStoodStillReadsWhatWaitedBeforeItJudgesTheOther)
{
    Pair pair({"Delay50ms", 50, 0, 0, 0, 0});
    greet(pair);
    pair.clock_ms = 0;
    pair.start(0, 20261216);
    pair.start(1, 20261216);
    int tick = 0;
    run_ticks(pair, tick, 60);
    // Side 0 stands still for longer than the bound; side 1 plays on.
    const int stall_ticks = static_cast<int>(silence_lost_ms * 60 / 1000) + 60;
    for (int end = tick + stall_ticks; tick < end; tick++) {
        pair.clock_ms = tick_ms(tick);
        Session &side = pair.sides[1];
        take_messages(side, pair.clock_ms);
        if (wants_own_input(side))
            give_own_input(side, 0, pair.clock_ms);
        run_session_step(side, pair.clock_ms);
    }
    pair.wires[0].failing_takes = 1;
    pair.clock_ms = tick_ms(tick);
    EXPECT_EQ(take_messages(pair.sides[0], pair.clock_ms), SessionEnd::None)
        << "judged silent before it read what waited";
    pair.clock_ms += 1;
    EXPECT_EQ(take_messages(pair.sides[0], pair.clock_ms), SessionEnd::None)
        << "the other's inputs waited, and still it was lost";
    EXPECT_FALSE(other_side_quiet(pair.sides[0], pair.clock_ms));
}

TEST(Session, AGuestOfAnotherVersionIsTurnedAwayAndAPeerThatNeverGreetsLetGo)
{
    Pair pair({"SameMachine", 0, 0, 0, 0, 0});
    HostGreeting host = {};
    uint32_t seed = 0;
    std::string version;
    Message hello = hello_message();
    std::snprintf(hello.version, sizeof hello.version, "0.9.9");
    EXPECT_EQ(host_hears(host, pair.link_of(0), LinkEvent::Message, hello, 0, seed, version),
              HostHeard::OtherVersion);
    EXPECT_EQ(version, "0.9.9");
    Message told;
    ASSERT_EQ(wire_take(&pair.wires[1], told), LinkEvent::Message);
    EXPECT_EQ(told.kind, MessageKind::Refusal);

    EXPECT_EQ(host_hears(host, pair.link_of(0), LinkEvent::Connected, Message{}, 1000, seed,
                         version),
              HostHeard::Nothing);
    EXPECT_EQ(host_waits(host, pair.link_of(0), 1000 + greeting_deadline_ms), HostHeard::Nothing);
    EXPECT_EQ(host_waits(host, pair.link_of(0), 1001 + greeting_deadline_ms), HostHeard::LetGo);
    EXPECT_EQ(host_waits(host, pair.link_of(0), 9000 + greeting_deadline_ms), HostHeard::Nothing);

    GuestGreeting guest = {};
    EXPECT_EQ(guest_waits(guest, 100000), GuestHeard::Nothing) << "no answer is asked before ENet connects";
    guest_hears(guest, pair.link_of(1), LinkEvent::Connected, Message{}, 500, seed, version);
    EXPECT_EQ(guest_waits(guest, 500 + greeting_deadline_ms), GuestHeard::Nothing);
    EXPECT_EQ(guest_waits(guest, 501 + greeting_deadline_ms), GuestHeard::NoGame);
}

}  // namespace
