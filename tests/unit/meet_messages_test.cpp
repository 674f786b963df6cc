// What a game and a meeting server say: each kind goes over and comes back as
// sent, in the layout the other side is written against, and bytes that no
// game or server could have sent are refused whole. And the codes' form.
#include "meet_cases.h"
#include "net/datagram_filter.h"
#include "net/meet_code.h"
#include "net/meet_messages.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> request_bytes(const MeetRequest &m)
{
    std::vector<uint8_t> out(max_meet_message_size);
    out.resize(encode_meet_request(m, out.data(), out.size()));
    return out;
}

std::vector<uint8_t> reply_bytes(const MeetReply &m)
{
    std::vector<uint8_t> out(max_meet_message_size);
    out.resize(encode_meet_reply(m, out.data(), out.size()));
    return out;
}

std::vector<uint8_t> header(uint8_t kind)
{
    return {'M', 'B', 'V', 'X', meet_protocol_version, kind};
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MeetMessages, EachKindComesBackAsSentInItsSize)
{
    for (const MeetRequest &sent : good_meet_requests()) {
        const auto bytes = request_bytes(sent);
        ASSERT_EQ(bytes.size(), meet_request_size(sent.kind)) << "kind " << int(sent.kind);
        MeetRequest got;
        ASSERT_TRUE(decode_meet_request(bytes.data(), bytes.size(), got)) << int(sent.kind);
        EXPECT_EQ(request_bytes(got), bytes) << "kind " << int(sent.kind);
        EXPECT_TRUE(starts_as_meeting(bytes.data(), bytes.size()));
        // Neither reader takes the other's messages.
        MeetReply not_a_reply;
        EXPECT_FALSE(decode_meet_reply(bytes.data(), bytes.size(), not_a_reply));
    }
    for (const MeetReply &sent : good_meet_replies()) {
        const auto bytes = reply_bytes(sent);
        ASSERT_EQ(bytes.size(), meet_reply_size(sent.kind)) << "kind " << int(sent.kind);
        MeetReply got;
        ASSERT_TRUE(decode_meet_reply(bytes.data(), bytes.size(), got)) << int(sent.kind);
        EXPECT_EQ(reply_bytes(got), bytes) << "kind " << int(sent.kind);
        EXPECT_EQ(got.version, sent.version);
        MeetRequest not_a_request;
        EXPECT_FALSE(decode_meet_request(bytes.data(), bytes.size(), not_a_request));
    }
}

// The layout the game's side and the server's tests are written against.
TEST(MeetMessages, TheBytesAreTheDocumentedLayout)
{
    MeetRequest join = {};
    join.kind = MeetAsk::Join;
    for (size_t i = 0; i < meet_token_size; i++)
        join.token[i] = static_cast<uint8_t>(i + 1);
    std::strcpy(join.code, "ABC234");
    join.lan = {0xc0a80102, 0x1b5f};
    EXPECT_EQ(request_bytes(join),
              joined(header(3), {1,   2,   3,   4,   5,    6,    7, 8, 'A',  'B',
                                 'C', '2', '3', '4', 0xc0, 0xa8, 1, 2, 0x1b, 0x5f}));
    MeetRequest probe = {};
    probe.kind = MeetAsk::Probe;
    probe.nonce[0] = 9;
    probe.nonce[7] = 10;
    EXPECT_EQ(request_bytes(probe), joined(header(6), {9, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0}));

    MeetReply introduce = {};
    introduce.kind = MeetTell::Introduce;
    introduce.version = meet_protocol_version;
    introduce.token[7] = 0x77;
    introduce.session = 0x01020304;
    introduce.role = MeetRole::Guest;
    introduce.wait_ms = 300;
    introduce.other_public = {0xcb007101, 7007};
    introduce.other_lan = {0xc0a80114, 7007};
    EXPECT_EQ(
        reply_bytes(introduce),
        joined(header(0x83), {0,    0,   0, 0,   0, 0,    0,    0x77, 1,   2, 3,  4,    2,   0x01,
                              0x2c, 203, 0, 113, 1, 0x1b, 0x5f, 192,  168, 1, 20, 0x1b, 0x5f}));
    MeetReply refusal = {};
    refusal.kind = MeetTell::Refusal;
    refusal.version = meet_protocol_version;
    refusal.refused = MeetRefused::NoSuchCode;
    refusal.about = MeetAsk::Join;
    EXPECT_EQ(reply_bytes(refusal), joined(header(0x85), {2, 3}));
}

// The server answers an address that has not sent a token back with no more
// bytes than it sent: every answer it may give unasked is no longer than the
// requests it answers.
TEST(MeetMessages, NoAnswerToAStrangerIsLongerThanItsQuestion)
{
    const MeetAsk with_token[] = {MeetAsk::Register, MeetAsk::Release, MeetAsk::Join,
                                  MeetAsk::Ready, MeetAsk::Relay};
    for (MeetAsk kind : with_token) {
        EXPECT_LE(meet_reply_size(MeetTell::Challenge), meet_request_size(kind)) << int(kind);
        EXPECT_LE(meet_reply_size(MeetTell::Refusal), meet_request_size(kind)) << int(kind);
    }
    EXPECT_LE(meet_reply_size(MeetTell::Seen), meet_request_size(MeetAsk::Probe));
}

// No datagram the game's ENet sends starts with the marker: the marker's
// first byte has the compressed flag, which the game's filter refuses.
TEST(MeetMessages, TheMarkerIsNoEnetDatagramOfTheGame)
{
    const auto bytes = request_bytes(good_meet_requests()[0]);
    EXPECT_NE(judge_datagram(bytes.data(), bytes.size(), true), Datagram::Taken);
    EXPECT_NE(meet_marker[0] & 0x40, 0);
    const uint8_t enet_like[] = {0x80, 0x00, 0x12, 0x34, 'M', 'B', 'V', 'X'};
    EXPECT_FALSE(starts_as_meeting(enet_like, sizeof enet_like));
    EXPECT_FALSE(starts_as_meeting(meet_marker, 3));
}

// Where a relayed datagram's tag sits: ENet's checksum field, after the peer
// field and the sent time when its flag says there is one.
TEST(MeetMessages, TheRelayTagIsInEnetsChecksumField)
{
    const uint8_t with_time[] = {0x80, 0x00, 0x12, 0x34, 1, 2, 3, 4, 0x82};
    const uint8_t without[] = {0x00, 0x00, 1, 2, 3, 4, 0x82};
    EXPECT_EQ(relay_tag_offset(with_time, sizeof with_time), 4u);
    EXPECT_EQ(relay_tag_offset(with_time, 8), 4u);
    EXPECT_EQ(relay_tag_offset(with_time, 7), 0u);
    EXPECT_EQ(relay_tag_offset(without, sizeof without), 2u);
    EXPECT_EQ(relay_tag_offset(without, 5), 0u);
    EXPECT_EQ(relay_tag_offset(without, 1), 0u);
    EXPECT_EQ(relay_tag_offset(nullptr, 0), 0u);
}

TEST(MeetMessages, WhatNoSideCouldHaveSentIsRefused)
{
    const auto requests = good_meet_requests();
    const auto replies = good_meet_replies();
    const auto reg = request_bytes(requests[0]), join = request_bytes(requests[3]),
               ready = request_bytes(requests[4]), probe = request_bytes(requests[6]);
    const auto registered = reply_bytes(replies[1]), introduce = reply_bytes(replies[2]),
               refusal = reply_bytes(replies[5]), seen = reply_bytes(replies[7]),
               relay_ready = reply_bytes(replies[4]);
    auto changed = [](std::vector<uint8_t> b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    auto cut = [](std::vector<uint8_t> b) {
        b.pop_back();
        return b;
    };
    auto longer = [](std::vector<uint8_t> b) {
        b.push_back(0);
        return b;
    };
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> bad_requests = {
        {"nothing", {}},
        {"the marker alone", {'M', 'B', 'V', 'X'}},
        {"another marker", changed(reg, 1, 'b')},
        {"another version", changed(reg, 4, meet_protocol_version + 1)},
        {"version 0", changed(reg, 4, 0)},
        {"an unknown kind", changed(reg, 5, 9)},
        {"a reply's kind", changed(reg, 5, 0x81)},
        {"cut short", cut(reg)},
        {"a byte after the end", longer(reg)},
        {"a Join the size of a Register", changed(reg, 5, 3)},
        {"a LAN address with no port", changed(changed(reg, 18, 0), 19, 0)},
        {"a code with a look-alike", changed(join, 16, 'O')},
        {"a code in lower case", changed(join, 14, 'k')},
        {"a code with a NUL", changed(join, 19, 0)},
        {"a code with a dash", changed(join, 16, '-')},
        {"session 0", changed(changed(changed(changed(ready, 14, 0), 15, 0), 16, 0), 17, 0)},
        {"a probe with padding", changed(probe, 19, 1)},
        {"longer than any", std::vector<uint8_t>(max_meet_message_size + 1, 'M')},
    };
    for (const Case &c : bad_requests) {
        MeetRequest got = {};
        got.kind = MeetAsk::Release;
        got.session = 99;
        EXPECT_FALSE(decode_meet_request(c.bytes.data(), c.bytes.size(), got)) << c.what;
        EXPECT_EQ(got.session, 99u) << c.what << ": the request was touched";
    }
    const std::vector<Case> bad_replies = {
        {"nothing", {}},
        {"another version", changed(registered, 4, meet_protocol_version + 1)},
        {"a refusal in version 0", changed(refusal, 4, 0)},
        {"a request's kind", changed(registered, 5, 1)},
        {"cut short", cut(introduce)},
        {"a byte after the end", longer(seen)},
        {"a lifetime of 0", changed(changed(registered, 20, 0), 21, 0)},
        {"a lifetime over an hour", changed(registered, 20, 0x0e)},
        {"a code with a look-alike", changed(registered, 15, '1')},
        {"a role of neither side", changed(introduce, 18, 3)},
        {"a wait over the longest", changed(introduce, 19, 0x14)},
        {"a public address of 0.0.0.0",
         changed(changed(changed(changed(introduce, 21, 0), 22, 0), 23, 0), 24, 0)},
        {"a LAN address with no port", changed(changed(introduce, 31, 0), 32, 0)},
        {"an unknown refusal", changed(refusal, 6, 0)},
        {"a refusal past the last", changed(refusal, 6, 8)},
        {"a refusal of no request", changed(refusal, 7, 0x83)},
        {"seen at port 0", changed(changed(seen, 18, 0), 19, 0)},
        {"a relay tag of zeros", changed(changed(changed(relay_ready, 18, 0), 19, 0), 20, 0)},
    };
    for (const Case &c : bad_replies) {
        MeetReply got = {};
        got.kind = MeetTell::Challenge;
        got.session = 99;
        EXPECT_FALSE(decode_meet_reply(c.bytes.data(), c.bytes.size(), got)) << c.what;
        EXPECT_EQ(got.session, 99u) << c.what << ": the reply was touched";
    }
}

TEST(MeetMessages, AnotherVersionIsToldOnlyAsARefusal)
{
    // A server of version 2 tells a game of ours why it will not answer.
    MeetReply refusal = good_meet_replies()[6];
    ASSERT_EQ(refusal.refused, MeetRefused::OtherVersion);
    auto bytes = reply_bytes(refusal);
    MeetReply got;
    ASSERT_TRUE(decode_meet_reply(bytes.data(), bytes.size(), got));
    EXPECT_EQ(got.version, meet_protocol_version + 1);
    // A request of another version: the server sees which, and answers in its own.
    auto reg = request_bytes(good_meet_requests()[0]);
    reg[4] = meet_protocol_version + 1;
    MeetAsk about = MeetAsk::Probe;
    EXPECT_TRUE(is_other_meet_version(reg.data(), reg.size(), about));
    EXPECT_EQ(about, MeetAsk::Register);
    reg[5] = 0x55;
    EXPECT_TRUE(is_other_meet_version(reg.data(), reg.size(), about));
    EXPECT_EQ(about, MeetAsk::Release) << "a kind that is not ours";
    reg[4] = meet_protocol_version;
    EXPECT_FALSE(is_other_meet_version(reg.data(), reg.size(), about));
    const uint8_t too_short[] = {'M', 'B', 'V', 'X', 9, 1, 0};
    EXPECT_FALSE(is_other_meet_version(too_short, sizeof too_short, about))
        << "shorter than the refusal that would answer it";
}

TEST(MeetMessages, NothingIsWrittenPastTheRoomGivenNorABadMessage)
{
    const MeetReply introduce = good_meet_replies()[2];
    uint8_t out[max_meet_message_size + 8];
    std::memset(out, 0xee, sizeof out);
    EXPECT_EQ(encode_meet_reply(introduce, out, 20), 0u);
    for (size_t i = 20; i < sizeof out; i++)
        ASSERT_EQ(out[i], 0xee) << "byte " << i;
    MeetRequest join = good_meet_requests()[3];
    std::strcpy(join.code, "ABC23");
    EXPECT_EQ(encode_meet_request(join, out, sizeof out), 0u) << "a code too short";
    MeetReply registered = good_meet_replies()[1];
    registered.seen = {0, 0};
    EXPECT_EQ(encode_meet_reply(registered, out, sizeof out), 0u) << "seen nowhere";
}

TEST(MeetCodes, ACodesFormIsReadAsACodeAndNothingElseIs)
{
    struct Case {
        const char *typed;
        const char *code;  // nullptr: not a code (a host name or address, or nothing)
    };
    const Case cases[] = {
        {"K7M-P3X", "K7MP3X"},
        {"k7m-p3x", "K7MP3X"},  // typed in lower case
        {"abc-def", "ABCDEF"},  // also a host name: a code first
        {"ZZZ-222", "ZZZ222"},
        {"abc-def.", nullptr},  // the host named abc-def, by its full name
        {"ABCDEF", nullptr},    // no dash
        {"AB-CDEF", nullptr},   // the dash elsewhere
        {"ABC-DE", nullptr},
        {"ABC-DEFG", nullptr},
        {"ABC-DEO", nullptr},  // O is no code's
        {"ABC-DE0", nullptr},  // nor 0,
        {"ABC-DE1", nullptr},  // 1,
        {"ABC-DEI", nullptr},  // I
        {"ABC-DEL", nullptr},  // or L
        {"ABC-DE:", nullptr},
        {"ABC-DEF:7007", nullptr},  // a host name with a port
        {"192.168.1.20", nullptr},
        {"10.0.0.1", nullptr},
        {"", nullptr},
        {"-------", nullptr},
    };
    for (const Case &c : cases) {
        std::string code = "untouched";
        const bool is_code = read_meet_code(c.typed, code);
        EXPECT_EQ(is_code, c.code != nullptr) << c.typed;
        EXPECT_EQ(code, c.code ? c.code : "untouched") << c.typed;
    }
    EXPECT_EQ(shown_meet_code("K7MP3X"), "K7M-P3X");
    EXPECT_EQ(shown_meet_code("K7MP3"), "");
    std::string again;
    ASSERT_TRUE(read_meet_code(shown_meet_code("XY2345"), again));
    EXPECT_EQ(again, "XY2345");
    // Every character of the alphabet is its own: none looks like another.
    for (const char *c = meet_code_alphabet; *c; c++) {
        EXPECT_TRUE(std::strchr("0O1IL", *c) == nullptr) << *c;
        EXPECT_EQ(std::strchr(c + 1, *c), nullptr) << *c << " twice";
    }
}

}  // namespace
