// The filter ahead of ENet: every datagram ENet itself sends passes it, and
// what a stranger could send to crash or stall ENet is dropped unseen.
#include "enet_traffic.h"
#include "net/datagram_filter.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put_16(Bytes &b, uint16_t value)
{
    b.push_back(static_cast<uint8_t>(value >> 8));
    b.push_back(static_cast<uint8_t>(value & 0xff));
}

// A header with the sent time, for the peer ENet numbered 0 in session 0.
Bytes header(uint16_t flags = ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
{
    Bytes b;
    put_16(b, flags);
    if (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
        put_16(b, 1234);
    return b;
}

// A command of ENet's size for it, zeroes after its number, and data of
// data_length bytes when it is a send command.
Bytes command(uint8_t number, uint16_t data_length = 0, size_t cut = 0)
{
    Bytes b(enet_protocol_command_size(number), 0);
    b[0] = number | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
    size_t at = 0;
    if (number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE)
        at = offsetof(ENetProtocolSendReliable, dataLength);
    else if (number == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED)
        at = offsetof(ENetProtocolSendUnsequenced, dataLength);
    else if (number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE)
        at = offsetof(ENetProtocolSendUnreliable, dataLength);
    if (at) {
        b[at] = static_cast<uint8_t>(data_length >> 8);
        b[at + 1] = static_cast<uint8_t>(data_length & 0xff);
        b.insert(b.end(), data_length, 0x42);
    }
    b.resize(b.size() - cut);
    return b;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Datagram judge(const Bytes &b, bool from_peer = true)
{
    return judge_datagram(b.data(), b.size(), from_peer);
}

TEST(DatagramFilter, EveryDatagramOfARealConnectionPasses)
{
    const auto datagrams = capture_enet_traffic();
    // The handshake, the messages, their acknowledgements, a ping, the goodbye.
    ASSERT_GT(datagrams.size(), 20u);
    std::set<int> commands_seen;
    size_t longest = 0;
    for (const Bytes &d : datagrams) {
        EXPECT_EQ(judge(d), Datagram::Taken) << "a datagram of " << d.size() << " bytes";
        longest = std::max(longest, d.size());
        if (d.size() > 4)
            commands_seen.insert(d[4] & ENET_PROTOCOL_COMMAND_MASK);
    }
    EXPECT_GT(longest, 900u) << "no datagram carried the largest message";
    for (int c : {ENET_PROTOCOL_COMMAND_CONNECT, ENET_PROTOCOL_COMMAND_VERIFY_CONNECT,
                  ENET_PROTOCOL_COMMAND_ACKNOWLEDGE})
        EXPECT_TRUE(commands_seen.count(c)) << "no datagram began with command " << c;
}

TEST(DatagramFilter, WhatENetNeverSendsIsDropped)
{
    const Bytes ping = command(ENET_PROTOCOL_COMMAND_PING);
    const Bytes send = command(ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED, 12);
    struct Case {
        const char *what;
        Bytes bytes;
        bool from_peer;
        Datagram verdict;
    };
    Bytes fragment = command(ENET_PROTOCOL_COMMAND_SEND_FRAGMENT);
    // A fragment that claims a huge message, at a huge offset.
    std::fill(fragment.begin() + 4, fragment.end(), 0xff);
    Bytes unknown = command(ENET_PROTOCOL_COMMAND_PING);
    unknown[0] = 13;
    Bytes wrong_session = joined({header(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME | 0x3fff), ping});
    const Case cases[] = {
        {"a ping", joined({header(), ping}), true, Datagram::Taken},
        {"a ping without the sent time", joined({header(0), ping}), true, Datagram::Taken},
        {"a message and a ping after it", joined({header(), send, ping}), true, Datagram::Taken},
        {"another peer id and session", wrong_session, true, Datagram::Taken},
        {"the same from a stranger", joined({header(), ping}), false, Datagram::Stranger},
        {"nothing", {}, true, Datagram::Unwalkable},
        {"one byte", {0x00}, true, Datagram::Unwalkable},
        {"a header alone", header(), true, Datagram::Unwalkable},
        {"a header cut short", {0x80, 0x00, 0x01}, true, Datagram::Unwalkable},
        {"a command cut short", joined({header(), command(ENET_PROTOCOL_COMMAND_CONNECT, 0, 1)}),
         true, Datagram::Unwalkable},
        {"data cut short", joined({header(), Bytes(send.begin(), send.end() - 1)}), true,
         Datagram::Unwalkable},
        {"a byte after the end", joined({header(), ping, {0x00}}), true, Datagram::Unwalkable},
        {"command zero", joined({header(), Bytes(4, 0)}), true, Datagram::Unwalkable},
        {"an unknown command", joined({header(), unknown}), true, Datagram::Unwalkable},
        {"a compressed one",
         joined({header(ENET_PROTOCOL_HEADER_FLAG_SENT_TIME | ENET_PROTOCOL_HEADER_FLAG_COMPRESSED),
                 ping}),
         true, Datagram::Compressed},
        {"a fragment", joined({header(), fragment}), true, Datagram::Fragment},
        {"an unreliable fragment",
         joined({header(), command(ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT)}), true,
         Datagram::Fragment},
        {"a fragment behind a ping", joined({header(), ping, fragment}), true, Datagram::Fragment},
        {"a message of the longest", joined({header(), command(ENET_PROTOCOL_COMMAND_SEND_RELIABLE, longest_datagram - 4 - 6)}), true, Datagram::Taken},
        {"one byte more", joined({header(), command(ENET_PROTOCOL_COMMAND_SEND_RELIABLE, longest_datagram - 4 - 6 + 1)}), true, Datagram::TooLong},
        {"a datagram of 5000 bytes", Bytes(5000, 0), true, Datagram::TooLong},
    };
    for (const Case &c : cases)
        EXPECT_EQ(judge(c.bytes, c.from_peer), c.verdict) << c.what;
}

TEST(DatagramFilter, EveryCutOfARealDatagramIsDroppedOrWhole)
{
    // A datagram cut anywhere is never taken, unless the cut falls between
    // two whole commands: no part of a command is read past its end.
    for (const Bytes &d : capture_enet_traffic()) {
        for (size_t size = 0; size < d.size(); size++) {
            const Bytes cut(d.begin(), d.begin() + size);
            if (judge(cut) != Datagram::Taken)
                continue;
            // Taken: then the rest, behind its header, must walk too.
            const size_t head = (d[0] & 0x80) ? 4 : 2;
            Bytes rest(d.begin(), d.begin() + head);
            rest.insert(rest.end(), d.begin() + size, d.end());
            EXPECT_EQ(judge(rest), Datagram::Taken) << "cut at " << size << " of " << d.size();
        }
    }
}

}  // namespace
