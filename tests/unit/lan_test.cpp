// Games on the same network: the query and the answer go over and come back
// as sent, in their one size, and bytes no game could have sent are refused
// whole; the rule that only a sender of one of this machine's networks is
// answered; the list's freshness and bound; the few answers a second.
#include "net/datagram_filter.h"
#include "net/lan_games.h"
#include "net/lan_host.h"
#include "net/lan_interfaces.h"
#include "net/lan_messages.h"
#include "net/meet_code.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const uint8_t nonce[lan_nonce_size] = {1, 2, 3, 4, 5, 6, 7, 8};

std::vector<uint8_t> query_bytes()
{
    LanQuery q;
    std::memcpy(q.nonce, nonce, sizeof nonce);
    std::vector<uint8_t> out(lan_message_size + 8);
    out.resize(encode_lan_query(q, out.data(), out.size()));
    return out;
}

LanAnswer answer_of(const std::string &code, const std::string &name)
{
    LanAnswer a;
    std::memcpy(a.nonce, nonce, sizeof nonce);
    a.code = code;
    a.name = name;
    return a;
}

std::vector<uint8_t> answer_bytes(const LanAnswer &a)
{
    std::vector<uint8_t> out(lan_message_size + 8);
    out.resize(encode_lan_answer(a, out.data(), out.size()));
    return out;
}

uint32_t ip(int a, int b, int c, int d)
{
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(c) << 8 | static_cast<uint32_t>(d);
}

TEST(LanMessages, TheQueryAndTheAnswerGoOverAsSentInOneSize)
{
    const std::vector<uint8_t> q = query_bytes();
    ASSERT_EQ(q.size(), lan_message_size);
    const std::vector<uint8_t> head = {'L', 'B', 'V', 'X', lan_protocol_version, 1};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), q.begin()));
    LanQuery read;
    ASSERT_TRUE(decode_lan_query(q.data(), q.size(), read));
    EXPECT_EQ(std::memcmp(read.nonce, nonce, sizeof nonce), 0);

    for (const LanAnswer &sent : {answer_of("ABC234", "table-pc"), answer_of("", "x"),
                                  answer_of("ZZZ999", std::string(lan_longest_name, '~'))}) {
        const std::vector<uint8_t> a = answer_bytes(sent);
        // Never more than what asked for it.
        ASSERT_EQ(a.size(), q.size()) << sent.name;
        LanAnswer got;
        ASSERT_TRUE(decode_lan_answer(a.data(), a.size(), got)) << sent.name;
        EXPECT_EQ(got.code, sent.code);
        EXPECT_EQ(got.name, sent.name);
        EXPECT_EQ(std::memcmp(got.nonce, nonce, sizeof nonce), 0);
        // Neither reader takes the other's message.
        EXPECT_FALSE(decode_lan_query(a.data(), a.size(), read));
    }
    LanAnswer got;
    EXPECT_FALSE(decode_lan_answer(q.data(), q.size(), got));
}

TEST(LanMessages, NeitherIsEverOneOfENetsToTheFilterAheadOfIt)
{
    // Both reach the host's ENet socket: the marker keeps them from ENet.
    const std::vector<uint8_t> q = query_bytes();
    const std::vector<uint8_t> a = answer_bytes(answer_of("ABC234", "pc"));
    EXPECT_NE(judge_datagram(q.data(), q.size(), true), Datagram::Taken);
    EXPECT_NE(judge_datagram(a.data(), a.size(), true), Datagram::Taken);
    EXPECT_TRUE(starts_as_lan(q.data(), q.size()));
    const uint8_t meeting[] = {'M', 'B', 'V', 'X', 2, 1};
    const uint8_t dht[] = {'d', '1', ':', 'a', 'e'};
    EXPECT_FALSE(starts_as_lan(meeting, sizeof meeting));
    EXPECT_FALSE(starts_as_lan(dht, sizeof dht));
    EXPECT_FALSE(starts_as_lan(q.data(), 3));
}

TEST(LanMessages, BytesNoGameSendsAreRefusedWhole)
{
    const std::vector<uint8_t> good_q = query_bytes();
    const std::vector<uint8_t> good_a = answer_bytes(answer_of("ABC234", "table-pc"));
    const size_t code_at = 14, length_at = 20, name_at = 21;
    struct Bad {
        const char *what;
        bool answer;  // else the query
        void (*spoil)(std::vector<uint8_t> &);
    };
    const Bad cases[] = {
        {"one byte short", false, [](std::vector<uint8_t> &b) { b.pop_back(); }},
        {"one byte long", false, [](std::vector<uint8_t> &b) { b.push_back(0); }},
        {"empty", false, [](std::vector<uint8_t> &b) { b.clear(); }},
        {"another marker", false, [](std::vector<uint8_t> &b) { b[0] = 'M'; }},
        {"another version", false, [](std::vector<uint8_t> &b) { b[4]++; }},
        {"another kind", false, [](std::vector<uint8_t> &b) { b[5] = 3; }},
        {"padding not zero", false, [](std::vector<uint8_t> &b) { b.back() = 1; }},
        {"answer one byte long", true, [](std::vector<uint8_t> &b) { b.push_back(0); }},
        {"answer twice as long", true, [](std::vector<uint8_t> &b) { b.resize(2 * b.size()); }},
        {"kind 0", true, [](std::vector<uint8_t> &b) { b[5] = 0; }},
        {"code in small letters", true,
         [](std::vector<uint8_t> &b) { b[code_at] = static_cast<uint8_t>('a'); }},
        {"code with an O", true, [](std::vector<uint8_t> &b) { b[code_at + 2] = 'O'; }},
        {"code half zero", true, [](std::vector<uint8_t> &b) { std::memset(&b[code_at], 0, 3); }},
        {"name empty", true,
         [](std::vector<uint8_t> &b) {
             b[length_at] = 0;
             std::memset(&b[name_at], 0, lan_longest_name);
         }},
        {"name longer than its field", true,
         [](std::vector<uint8_t> &b) { b[length_at] = lan_longest_name + 1; }},
        {"name's length past its bytes", true, [](std::vector<uint8_t> &b) { b[length_at]++; }},
        {"a byte after the name", true, [](std::vector<uint8_t> &b) { b.back() = 'x'; }},
        {"a control character", true, [](std::vector<uint8_t> &b) { b[name_at] = '\n'; }},
        {"an escape", true, [](std::vector<uint8_t> &b) { b[name_at + 1] = 0x1b; }},
        {"a byte over 0x7e", true, [](std::vector<uint8_t> &b) { b[name_at] = 0xc3; }},
        {"DEL", true, [](std::vector<uint8_t> &b) { b[name_at] = 0x7f; }},
    };
    for (const Bad &c : cases) {
        std::vector<uint8_t> bytes = c.answer ? good_a : good_q;
        c.spoil(bytes);
        LanQuery q;
        LanAnswer a;
        EXPECT_FALSE(c.answer ? decode_lan_answer(bytes.data(), bytes.size(), a)
                              : decode_lan_query(bytes.data(), bytes.size(), q))
            << c.what;
    }
}

TEST(LanMessages, OnlyAnAnswerInFormIsWrittenAndANameIsCleanedFirst)
{
    uint8_t out[lan_message_size];
    for (const LanAnswer &bad :
         {answer_of("abc234", "pc"), answer_of("ABC23", "pc"), answer_of("ABC234", ""),
          answer_of("ABC234", "a\tb"), answer_of("ABC234", std::string(lan_longest_name + 1, 'a'))})
        EXPECT_EQ(encode_lan_answer(bad, out, sizeof out), 0u) << bad.name;
    EXPECT_EQ(encode_lan_answer(answer_of("ABC234", "pc"), out, sizeof out - 1), 0u);
    struct Name {
        std::string given, cleaned;
    };
    const Name names[] = {
        {"table-pc", "table-pc"},
        {"", "?"},
        {"caf\xc3\xa9", "caf??"},
        {"a\nb\x1b[2J", "a?b?[2J"},
        {std::string(40, 'x'), std::string(lan_longest_name, 'x')},
    };
    for (const Name &n : names) {
        EXPECT_EQ(cleaned_lan_name(n.given), n.cleaned);
        EXPECT_NE(encode_lan_answer(answer_of("", cleaned_lan_name(n.given)), out, sizeof out), 0u);
    }
}

TEST(LanNetworks, OnlyASenderWithinOneOfTheNetworksIsOnThem)
{
    LanNetwork home, work;
    ASSERT_TRUE(lan_network_of(ip(192, 168, 1, 2), 24, home));
    EXPECT_EQ(home.broadcast, ip(192, 168, 1, 255));
    ASSERT_TRUE(lan_network_of(ip(10, 20, 30, 40), 12, work));
    EXPECT_EQ(work.broadcast, ip(10, 31, 255, 255));
    LanNetwork none;
    EXPECT_FALSE(lan_network_of(ip(10, 0, 0, 1), 31, none));
    EXPECT_FALSE(lan_network_of(ip(10, 0, 0, 1), 32, none));
    EXPECT_FALSE(lan_network_of(ip(10, 0, 0, 1), 0, none));
    const std::vector<LanNetwork> networks = {home, work};
    struct Sender {
        uint32_t ip;
        bool on;
    };
    const Sender senders[] = {
        {ip(192, 168, 1, 3), true},      {ip(192, 168, 1, 254), true},
        {ip(192, 168, 1, 2), true},      {ip(10, 16, 0, 1), true},
        {ip(10, 31, 255, 254), true},    {ip(192, 168, 2, 3), false},
        {ip(192, 168, 1, 255), false},   {ip(192, 168, 1, 0), false},
        {ip(10, 32, 0, 1), false},       {ip(198, 18, 1, 1), false},
        {ip(203, 0, 113, 1), false},     {ip(127, 0, 0, 1), false},
        {ip(255, 255, 255, 255), false}, {0, false},
    };
    for (const Sender &s : senders)
        EXPECT_EQ(on_own_network(networks, s.ip), s.on) << lan_address_text(s.ip);
    EXPECT_FALSE(on_own_network({}, ip(192, 168, 1, 3)));
    // The machine's own, whatever they are here: none is the loopback's, and
    // each one's broadcast address is its own.
    for (const LanNetwork &n : own_lan_networks()) {
        EXPECT_NE(n.address >> 24, 127u);
        EXPECT_EQ(n.broadcast, n.address | ~n.mask);
    }
}

TEST(LanGames, AGameStaysWhileHeardAndLeavesWhenQuiet)
{
    std::vector<LanGame> games;
    EXPECT_TRUE(note_lan_game(games, LanGame{ip(192, 168, 1, 2), 7007, "a", "ABC234", 1000}));
    EXPECT_TRUE(note_lan_game(games, LanGame{ip(192, 168, 1, 3), 7007, "b", "", 1500}));
    // Heard again as it was: fresher, and nothing to show anew.
    EXPECT_FALSE(note_lan_game(games, LanGame{ip(192, 168, 1, 3), 7007, "b", "", 1500}));
    // The same host and port heard again: its name and code as now said, in
    // its place; another port of it is another game.
    EXPECT_TRUE(note_lan_game(games, LanGame{ip(192, 168, 1, 2), 7007, "a2", "DEF567", 2900}));
    EXPECT_TRUE(note_lan_game(games, LanGame{ip(192, 168, 1, 2), 7100, "c", "", 2900}));
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].name, "a2");
    EXPECT_EQ(games[1].name, "b");
    EXPECT_EQ(games[2].port, 7100);
    EXPECT_EQ(lan_game_of_code(games, "ABC234", 3000), nullptr);
    ASSERT_NE(lan_game_of_code(games, "DEF567", 3000), nullptr);
    EXPECT_EQ(lan_game_of_code(games, "DEF567", 3000)->ip, ip(192, 168, 1, 2));
    EXPECT_EQ(lan_game_of_code(games, "", 3000), nullptr);
    EXPECT_FALSE(forget_quiet_lan_games(games, 4499));
    EXPECT_EQ(games.size(), 3u);
    // b, heard at 1500, goes 3 s later; a2 and c stay until 5900.
    EXPECT_TRUE(forget_quiet_lan_games(games, 4500));
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[1].name, "c");
    // Gone quiet, a code is no longer found, even before the list is trimmed.
    EXPECT_EQ(lan_game_of_code(games, "DEF567", 5900), nullptr);
    EXPECT_TRUE(forget_quiet_lan_games(games, 5900));
    EXPECT_TRUE(games.empty());
    // A clock that wrapped counts the time between.
    note_lan_game(games, LanGame{1, 7007, "w", "", 0xffffff00u});
    EXPECT_FALSE(forget_quiet_lan_games(games, 100));
    EXPECT_TRUE(forget_quiet_lan_games(games, 0xffffff00u + lan_game_fresh_ms));
}

TEST(LanGames, TheListIsBoundedAndANewGameWaitsForRoom)
{
    std::vector<LanGame> games;
    for (uint32_t i = 0; i < 3 * lan_most_games; i++)
        note_lan_game(games, LanGame{ip(10, 0, 0, 1) + i, 7007, "g", "", 0});
    ASSERT_EQ(games.size(), lan_most_games);
    EXPECT_EQ(games.back().ip, ip(10, 0, 0, 1) + lan_most_games - 1);
    EXPECT_FALSE(note_lan_game(games, LanGame{ip(10, 9, 9, 8), 7007, "late", "", 0}));
    // The first games heard keep answering; the rest fall quiet; then
    // a new one finds room.
    for (size_t i = 1; i < lan_most_games; i++)
        games[i].heard_ms = 2000;
    forget_quiet_lan_games(games, lan_game_fresh_ms);
    note_lan_game(games, LanGame{ip(10, 9, 9, 9), 7007, "new", "", 3000});
    ASSERT_EQ(games.size(), lan_most_games);
    EXPECT_EQ(games.back().name, "new");
}

TEST(LanAnswers, AtMostAFewASecondToAnyone)
{
    LanAnswerBudget budget;
    int allowed = 0;
    for (uint32_t ms = 10000; ms < 10000 + 1000; ms += 10)
        allowed += lan_answer_allowed(budget, ms);
    EXPECT_EQ(allowed, lan_most_answers_a_second);
    // The next second allows as many again, and no more.
    allowed = 0;
    for (uint32_t ms = 11000; ms < 11000 + 1000; ms += 1)
        allowed += lan_answer_allowed(budget, ms);
    EXPECT_EQ(allowed, lan_most_answers_a_second);
}

TEST(LanAnswers, AHostsOwnCodeIsACodeOfTheAlphabetAndDrawnAnew)
{
    std::vector<std::string> drawn;
    for (int i = 0; i < 20; i++) {
        drawn.push_back(draw_meet_code());
        EXPECT_TRUE(is_wire_meet_code(drawn.back().data(), drawn.back().size())) << drawn.back();
    }
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(std::unique(drawn.begin(), drawn.end()), drawn.end());
    EXPECT_NE(own_machine_name(), "");
    EXPECT_EQ(own_machine_name(), cleaned_lan_name(own_machine_name()));
}

}  // namespace
