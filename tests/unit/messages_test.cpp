// The network messages: each kind goes over and comes back as it was sent,
// and bytes the game could not have sent are refused whole.
#include "engine/match_step.h"
#include "net/messages.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

Message hello(MessageKind kind, const char *version)
{
    Message m = {};
    m.kind = kind;
    // The message starts zeroed and at most version_text_size - 1 characters are copied, so the
    // text ends in a NUL even when version is too long.
    std::strncpy(m.version, version, version_text_size - 1);
    m.protocol = protocol_version;
    // Four different bytes with the top bit set, so swapped bytes or a mishandled sign bit would
    // show.
    m.seed = kind == MessageKind::Welcome ? 0xdeadbeef : 0;
    return m;
}

Message inputs(int32_t first, std::vector<uint8_t> bytes, int32_t acknowledged,
               int32_t confirmed = 0)
{
    Message m = {};
    m.kind = MessageKind::Inputs;
    m.first_step = first;
    m.count = static_cast<int>(bytes.size());
    for (size_t i = 0; i < bytes.size(); i++)
        m.inputs[i] = bytes[i];
    m.acknowledged = acknowledged;
    m.confirmed = confirmed;
    return m;
}

// A Leave naming the step, with the inputs of the steps just before it.
Message leave(int32_t step, std::vector<uint8_t> bytes)
{
    Message m = inputs(step - static_cast<int32_t>(bytes.size()), bytes, 0);
    m.kind = MessageKind::Leave;
    m.acknowledged = 0;
    m.step = step;
    return m;
}

std::vector<uint8_t> bytes_of(const Message &m)
{
    std::vector<uint8_t> out(max_message_size);
    // encode_message returns the number of bytes it used, or 0 when it refuses, so an empty result
    // means the message was not encoded.
    out.resize(encode_message(m, out.data(), out.size()));
    return out;
}

TEST(Messages, EachKindComesBackAsSent)
{
    Message refusal = {}, checksum = {}, pause = {};
    refusal.kind = MessageKind::Refusal;
    refusal.refused = Refused::OtherVersion;
    checksum.kind = MessageKind::Checksum;
    checksum.step = 12345;
    checksum.checksum = 0x89abcdef;
    pause.kind = MessageKind::Pause;
    pause.paused = true;
    Message back = {};
    back.kind = MessageKind::Return;
    for (size_t i = 0; i < session_token_size; i++)
        back.token[i] = static_cast<uint8_t>(0xa0 + i);
    std::vector<uint8_t> full(max_inputs_per_message, NetUp | NetResume);
    const Message cases[] = {hello(MessageKind::Hello, "1.0.0"),
                             hello(MessageKind::Welcome, "1.0.0"),
                             refusal,
                             inputs(0, {0}, 0),
                             inputs(7000, full, 6990, 6985),
                             checksum,
                             pause,
                             leave(0, {}),
                             leave(2061, {NetUp, 0, NetDown}),
                             leave(9000, full),
                             back};
    for (const Message &sent : cases) {
        const auto bytes = bytes_of(sent);
        ASSERT_FALSE(bytes.empty()) << "kind " << int(sent.kind);
        ASSERT_LE(bytes.size(), max_message_size);
        Message got;
        ASSERT_TRUE(decode_message(bytes.data(), bytes.size(), got)) << "kind " << int(sent.kind);
        // Sent again it is the same bytes: nothing was lost or added.
        EXPECT_EQ(bytes_of(got), bytes) << "kind " << int(sent.kind);
        EXPECT_EQ(got.kind, sent.kind);
        if (sent.kind == MessageKind::Leave) {
            EXPECT_EQ(got.step, sent.step);
            EXPECT_EQ(got.first_step, sent.first_step);
            EXPECT_EQ(got.count, sent.count);
        }
        if (sent.kind == MessageKind::Inputs) {
            EXPECT_EQ(got.confirmed, sent.confirmed);
        }
    }
    Message got;
    Message sent_welcome = hello(MessageKind::Welcome, "2.10.3-rc1");
    for (size_t i = 0; i < session_token_size; i++)
        sent_welcome.token[i] = static_cast<uint8_t>(i * 17 + 1);
    const auto welcome = bytes_of(sent_welcome);
    ASSERT_TRUE(decode_message(welcome.data(), welcome.size(), got));
    EXPECT_STREQ(got.version, "2.10.3-rc1");
    EXPECT_EQ(got.seed, 0xdeadbeefu);
    EXPECT_EQ(got.protocol, protocol_version);
    EXPECT_EQ(std::memcmp(got.token, sent_welcome.token, session_token_size), 0);
    // A Welcome of the protocol before carries no token, and still reads,
    // to be turned away as another version.
    Message older = hello(MessageKind::Welcome, "0.9.0");
    older.protocol = protocol_version - 1;
    const auto old_bytes = bytes_of(older);
    EXPECT_EQ(old_bytes.size(), welcome.size() - session_token_size - 5);
    ASSERT_TRUE(decode_message(old_bytes.data(), old_bytes.size(), got));
    EXPECT_EQ(got.protocol, protocol_version - 1);
}

TEST(Messages, WhatTheGameCouldNotHaveSentIsRefused)
{
    const auto good = bytes_of(inputs(10, {NetUp, NetDown, 0}, 4));
    ASSERT_FALSE(good.empty());
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto changed = [&](size_t at, uint8_t value) {
        auto b = good;
        b[at] = value;
        return b;
    };
    cases.push_back({"nothing", {}});
    cases.push_back({"another magic", changed(0, 'X')});
    cases.push_back({"an unknown kind", changed(4, 99)});
    cases.push_back({"a kind of zero", changed(4, 0)});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto longer = good;
    longer.push_back(0);
    cases.push_back({"a byte after the end", longer});
    cases.push_back({"an input no player can give", changed(good.size() - 1, 0x08)});
    cases.push_back({"a negative step", changed(8, 0x80)});
    cases.push_back({"a negative confirmed step", changed(16, 0x80)});
    cases.push_back({"a count of none", changed(17, 0)});
    cases.push_back({"a count past the most", changed(17, max_inputs_per_message + 1)});
    cases.push_back({"a count longer than the bytes", changed(17, 4)});
    const auto left = bytes_of(leave(10, {NetUp, NetDown}));
    ASSERT_FALSE(left.empty());
    auto before_the_start = left;
    before_the_start[5] = 1;  // the step named 1, with two inputs before it
    cases.push_back({"a Leave with inputs before the first step", before_the_start});
    auto left_long = left;
    left_long[9] = 3;
    cases.push_back({"a Leave whose count is longer than its bytes", left_long});
    auto left_bad = left;
    left_bad[11] = 0x10;  // the second input
    cases.push_back({"a Leave with an input no player can give", left_bad});
    const auto hi = bytes_of(hello(MessageKind::Hello, "1.0.0"));
    auto unprintable = hi;
    unprintable[10] = '\n';
    cases.push_back({"a version with a line end", unprintable});
    auto hidden = hi;
    hidden[11] = 0;
    cases.push_back({"a version with a NUL inside", hidden});
    auto empty_version = hi;
    empty_version.resize(10);
    empty_version[9] = 0;
    cases.push_back({"an empty version", empty_version});
    auto long_version = hi;
    long_version[9] = version_text_size;
    cases.push_back({"a version too long", long_version});
    Message pause = {};
    pause.kind = MessageKind::Pause;
    auto odd_pause = bytes_of(pause);
    odd_pause.back() = 2;
    cases.push_back({"a pause neither on nor off", odd_pause});
    Message back = {};
    back.kind = MessageKind::Return;
    auto short_token = bytes_of(back);
    short_token.pop_back();
    cases.push_back({"a token cut short", short_token});
    cases.push_back({"more than a message can be", std::vector<uint8_t>(max_message_size + 1, 'B')});

    for (const Case &c : cases) {
        Message got = {};
        got.kind = MessageKind::Leave;
        EXPECT_FALSE(decode_message(c.bytes.data(), c.bytes.size(), got)) << c.what;
        EXPECT_EQ(got.kind, MessageKind::Leave) << c.what << ": the message was touched";
    }
}

TEST(Messages, NothingIsWrittenPastTheRoomGiven)
{
    std::vector<uint8_t> full(max_inputs_per_message, NetDown);
    const Message m = inputs(1, full, 0);
    uint8_t out[max_message_size + 8];
    std::memset(out, 0xee, sizeof out);
    // A full message needs more than 20 bytes, so it is refused. Bytes before 20 may be written;
    // those from 20 on must keep the 0xee fill.
    EXPECT_EQ(encode_message(m, out, 20), 0u);
    for (size_t i = 20; i < sizeof out; i++)
        ASSERT_EQ(out[i], 0xee) << "byte " << i;
    EXPECT_EQ(encode_message(inputs(-1, {0}, 0), out, sizeof out), 0u);
    EXPECT_EQ(encode_message(inputs(0, {0x40}, 0), out, sizeof out), 0u);
}

}  // namespace
