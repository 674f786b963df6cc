// The port mapping's own rules, with a router of the test's own making: the
// bound, the late answer deleted, the lease asked for again at half of what
// was granted, and the deleting when hosting ends; and which addresses are
// public ones.
#include "net/port_mapping.h"
#include "net/public_address.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct AddressCase {
    const char *text;
    bool reads;
    bool is_public;
};

TEST(PublicAddress, ReadsOnlyDottedQuadsAndKnowsThePublicOnes)
{
    const AddressCase cases[] = {
        {"192.0.3.7", true, true},  // the simulated internet's public side
        {"198.51.100.7", true, false},  // documentation
        {"203.0.113.1", true, false},
        {"192.0.2.1", true, false},
        {"192.88.99.1", true, false},  // the 6to4 relays
        {"8.8.8.8", true, true},
        {"1.0.0.1", true, true},
        {"100.63.255.255", true, true},
        {"100.128.0.0", true, true},
        {"172.32.0.1", true, true},
        {"198.20.0.1", true, true},
        {"223.255.255.255", true, true},
        {"10.1.2.3", true, false},
        {"172.16.0.1", true, false},
        {"172.31.255.255", true, false},
        {"192.168.1.1", true, false},
        {"100.64.0.1", true, false},  // carrier-grade NAT
        {"100.127.255.255", true, false},
        {"127.0.0.1", true, false},
        {"169.254.3.4", true, false},
        {"0.0.0.0", true, false},
        {"192.0.0.8", true, false},
        {"198.18.1.2", true, false},
        {"198.19.255.255", true, false},
        {"224.0.0.1", true, false},
        {"255.255.255.255", true, false},
        {"", false, false},
        {"1.2.3", false, false},
        {"1.2.3.4.5", false, false},
        {"256.1.1.1", false, false},
        {"01.2.3.4", false, false},
        {"1.2.3.4 ", false, false},
        {" 1.2.3.4", false, false},
        {"1..3.4", false, false},
        {"1.2.3.4\n", false, false},
        {"1.2.3.-4", false, false},
        {"0x1.2.3.4", false, false},
        {"1.2.3.1000", false, false},
        {"%s.%n.1.1", false, false},
        {"1.2.3.4/24", false, false},
    };
    for (const AddressCase &c : cases) {
        uint32_t address = 0xdeadbeef;
        EXPECT_EQ(read_ipv4(c.text, address), c.reads) << c.text;
        if (!c.reads) {
            EXPECT_EQ(address, 0xdeadbeefu) << c.text;
            continue;
        }
        EXPECT_EQ(ipv4_text(address), c.text);
        EXPECT_EQ(is_public_ipv4(address), c.is_public) << c.text;
    }
}

// The router the tests make: it answers after a delay, as scripted, and
// notes every call in order.
struct FakeRouter {
    std::mutex mutex;
    int ask_delay_ms = 0;
    RouterAnswer answer;
    int renewed_lease_s = 0;
    std::vector<std::string> calls;
};
FakeRouter fake;

void note(const std::string &call)
{
    std::lock_guard<std::mutex> held(fake.mutex);
    fake.calls.push_back(call);
}

int count(const std::string &call)
{
    std::lock_guard<std::mutex> held(fake.mutex);
    int n = 0;
    for (const std::string &c : fake.calls)
        n += c == call;
    return n;
}

RouterAnswer fake_ask(int, int, RouterLink *&link)
{
    note("ask");
    std::this_thread::sleep_for(milliseconds(fake.ask_delay_ms));
    // Any non-null link: the worker only hands it back.
    if (fake.answer.state == MappingState::Open)
        link = reinterpret_cast<RouterLink *>(&fake);
    note("answer");
    return fake.answer;
}

RouterAnswer fake_renew(RouterLink *, int)
{
    note("renew");
    RouterAnswer again = fake.answer;
    again.lease_s = fake.renewed_lease_s;
    return again;
}

void fake_remove(RouterLink *link)
{
    EXPECT_EQ(link, reinterpret_cast<RouterLink *>(&fake));
    note("remove");
}

const RouterCalls fake_calls = {fake_ask, fake_renew, fake_remove};

RouterAnswer open_answer(int lease_s)
{
    RouterAnswer a;
    a.state = MappingState::Open;
    a.way = MappingWay::Upnp;
    a.public_address = "192.0.3.7";
    a.public_port = 7007;
    a.lease_s = lease_s;
    return a;
}

// Waits (a bounded while) for what must come.
template <typename Test> bool comes_within(int ms, Test test)
{
    const Clock::time_point until = Clock::now() + milliseconds(ms);
    while (Clock::now() < until) {
        if (test())
            return true;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return test();
}

class PortMapping : public ::testing::Test {
  protected:
    void SetUp() override { reset(0, open_answer(3600)); }
    void TearDown() override
    {
        stop_port_mapping();
        // Every worker done before the next test scripts the router anew.
        comes_within(3000, [] { return count("answer") == count("ask"); });
        std::this_thread::sleep_for(milliseconds(50));
    }
    void reset(int delay_ms, const RouterAnswer &answer)
    {
        std::lock_guard<std::mutex> held(fake.mutex);
        fake.ask_delay_ms = delay_ms;
        fake.answer = answer;
        fake.renewed_lease_s = answer.lease_s;
        fake.calls.clear();
    }
    void start(int bound_ms = 1000, int check_ms = mapping_check_ms)
    {
        MappingTimes times;
        times.bound_ms = bound_ms;
        times.check_ms = check_ms;
        start_port_mapping_with(7007, fake_calls, times);
    }
    static bool in(MappingState s) { return port_mapping_status().state == s; }
};

TEST_F(PortMapping, IsOffUntilStartedAndAfterStopping)
{
    EXPECT_EQ(port_mapping_status().state, MappingState::Off);
    EXPECT_EQ(stop_port_mapping(), MappingStopped::NothingMapped);
    start();
    ASSERT_TRUE(comes_within(1000, [] { return in(MappingState::Open); }));
    stop_port_mapping();
    EXPECT_EQ(port_mapping_status().state, MappingState::Off);
}

TEST_F(PortMapping, AnOpenPortIsShownAndDeletedWhenHostingEnds)
{
    start();
    ASSERT_TRUE(comes_within(1000, [] { return in(MappingState::Open); }));
    const MappingStatus open = port_mapping_status();
    EXPECT_EQ(open.public_address, "192.0.3.7");
    EXPECT_EQ(open.public_port, 7007);
    EXPECT_EQ(open.lease_s, 3600);
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(stop_port_mapping(), MappingStopped::Deleted);
    EXPECT_LT(Clock::now() - before, milliseconds(1000));
    EXPECT_EQ(count("remove"), 1);
    EXPECT_EQ(count("renew"), 0);
}

TEST_F(PortMapping, EachAnswerWithoutAMappingIsToldAndNothingIsDeleted)
{
    const MappingState answers[] = {MappingState::NoRouter, MappingState::Refused,
                                    MappingState::HeldByOther, MappingState::NoPublicAddress};
    for (MappingState state : answers) {
        RouterAnswer a;
        a.state = state;
        reset(0, a);
        start();
        EXPECT_TRUE(comes_within(1000, [state] { return in(state); }))
            << static_cast<int>(state);
        EXPECT_EQ(stop_port_mapping(), MappingStopped::NothingMapped);
        EXPECT_EQ(count("remove"), 0);
    }
}

TEST_F(PortMapping, ARouterSlowerThanTheBoundIsNoRouterAndItsLateMappingIsDeleted)
{
    reset(600, open_answer(3600));
    const Clock::time_point started = Clock::now();
    start(200);
    EXPECT_TRUE(in(MappingState::Asking));
    ASSERT_TRUE(comes_within(1000, [] { return !in(MappingState::Asking); }));
    EXPECT_EQ(port_mapping_status().state, MappingState::NoRouter);
    EXPECT_LT(Clock::now() - started, milliseconds(500));
    // The answer comes later: what it mapped is deleted, and nothing is shown.
    EXPECT_TRUE(comes_within(2000, [] { return count("remove") == 1; }));
    EXPECT_EQ(port_mapping_status().state, MappingState::NoRouter);
}

TEST_F(PortMapping, StoppingWhileTheRouterIsAskedReturnsAtOnceAndTheLateMappingGoes)
{
    reset(600, open_answer(3600));
    start();
    std::this_thread::sleep_for(milliseconds(50));
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(stop_port_mapping(), MappingStopped::LeftToWorker);
    EXPECT_LT(Clock::now() - before, milliseconds(100));
    EXPECT_EQ(port_mapping_status().state, MappingState::Off);
    EXPECT_TRUE(comes_within(2000, [] { return count("remove") == 1; }));
}

TEST_F(PortMapping, TheLeaseIsAskedForAgainAtHalfOfWhatTheRouterGranted)
{
    reset(0, open_answer(1));
    start();
    ASSERT_TRUE(comes_within(1000, [] { return in(MappingState::Open); }));
    // Granted 1 s: asked again every half second or so.
    EXPECT_TRUE(comes_within(3000, [] { return port_mapping_status().renewals >= 3; }));
    EXPECT_GE(count("renew"), 3);
    EXPECT_EQ(stop_port_mapping(), MappingStopped::Deleted);
    const int renewals = count("renew");
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(count("renew"), renewals) << "asked again after hosting ended";
}

TEST_F(PortMapping, ALongLeaseIsStillAskedForAgainAtTheCheck)
{
    // An hour granted, the check every 200 ms: a mapping the router lost
    // comes back at the next check, not half an hour later.
    reset(0, open_answer(3600));
    start(1000, 200);
    ASSERT_TRUE(comes_within(1000, [] { return in(MappingState::Open); }));
    EXPECT_TRUE(comes_within(1500, [] { return port_mapping_status().renewals >= 3; }));
    EXPECT_EQ(stop_port_mapping(), MappingStopped::Deleted);
}

TEST_F(PortMapping, AMappingGrantedForGoodIsNotRenewedButStillDeleted)
{
    RouterAnswer permanent = open_answer(0);
    permanent.permanent_only = true;
    reset(0, permanent);
    start();
    ASSERT_TRUE(comes_within(1000, [] { return in(MappingState::Open); }));
    EXPECT_TRUE(port_mapping_status().permanent_only);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(count("renew"), 0);
    EXPECT_EQ(stop_port_mapping(), MappingStopped::Deleted);
    EXPECT_EQ(count("remove"), 1);
}

TEST_F(PortMapping, HostingAgainAsksOnlyOnceTheEarlierLateMappingIsDeleted)
{
    // Started again over the first, or after stopping it: either way the
    // first, still asking, deletes its late mapping before the second asks.
    for (bool stopped_first : {false, true}) {
        reset(400, open_answer(3600));
        start();
        std::this_thread::sleep_for(milliseconds(50));
        if (stopped_first) {
            EXPECT_EQ(stop_port_mapping(), MappingStopped::LeftToWorker);
        }
        start();
        ASSERT_TRUE(comes_within(2000, [] { return in(MappingState::Open); }));
        {
            std::lock_guard<std::mutex> held(fake.mutex);
            const std::vector<std::string> in_order = {"ask", "answer", "remove", "ask",
                                                       "answer"};
            EXPECT_EQ(fake.calls, in_order) << stopped_first;
        }
        EXPECT_EQ(stop_port_mapping(), MappingStopped::Deleted);
    }
}

}  // namespace
