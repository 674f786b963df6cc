// The game's connection (net/connection.cpp) as the host, and a plain ENet
// guest on loopback that loses every copy of one reliable message for 4 s
// while everything else gets through: the copies keep coming at least once a
// second, the link holds, and the message arrives once the loss ends. Left
// to itself ENet doubles the wait before each copy, and ends a peer once a
// wait outlasts its timeout, however much else the peer acknowledged
// meanwhile.
#include "net/connection.h"
#include "net/lan_host.h"
#include "net/lan_messages.h"
#include "net/messages.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int32_t lost_step = 777;
Clock::time_point lose_until;
std::vector<double> copies_at;  // seconds from the first copy
Clock::time_point first_copy;

// Whether an ENet datagram carries the reliable Checksum of lost_step.
bool carries_lost_checksum(const uint8_t *data, size_t size)
{
    uint8_t bytes[max_message_size];
    Message m = {};
    m.kind = MessageKind::Checksum;
    m.step = lost_step;
    const size_t length = encode_message(m, bytes, sizeof bytes);
    // Only its step: the checksum bytes after it are the test's own zeroes.
    for (size_t at = 0; length && at + length <= size; at++)
        if (std::equal(bytes, bytes + length, data + at))
            return true;
    return false;
}

int ENET_CALLBACK lose_one_message(ENetHost *h, ENetEvent *)
{
    if (!carries_lost_checksum(h->receivedData, h->receivedDataLength))
        return 0;
    const auto now = Clock::now();
    if (copies_at.empty())
        first_copy = now;
    copies_at.push_back(std::chrono::duration<double>(now - first_copy).count());
    return now < lose_until ? 1 : 0;
}

int open_some_port()
{
    std::string problem;
    for (int tries = 0; tries < 200; tries++) {
        const int port = 40000 + (getpid() * 7 + tries * 13) % 20000;
        if (host_on(port, problem))
            return port;
    }
    return 0;
}

TEST(Connection, AReliableMessageLostManyTimesIsSentAgainEverySecondAndTheLinkHolds)
{
    const int port = open_some_port();
    ASSERT_NE(port, 0) << "no port to host on";
    ENetHost *guest = enet_host_create(nullptr, 1, 1, 0, 0);
    ASSERT_NE(guest, nullptr);
    guest->intercept = lose_one_message;
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    ENetPeer *to_host = enet_host_connect(guest, &address, 1, 0);
    ASSERT_NE(to_host, nullptr);
    // The guest itself waits long: only the host's side is under test.
    enet_peer_timeout(to_host, 0, 60000, 60000);

    bool joined = false, arrived = false, closed = false;
    int32_t next_step = 1;
    lose_until = Clock::now() + std::chrono::hours(1);
    auto next_other = Clock::now();
    auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && !closed) {
        Message m;
        LinkEvent event;
        while ((event = next_link_event(m)) != LinkEvent::None) {
            if (event == LinkEvent::Connected && !joined) {
                joined = true;
                Message lost = {};
                lost.kind = MessageKind::Checksum;
                lost.step = lost_step;
                send_message(lost, true);
                // Its copies lost for 4 s; the test runs on 2 s past that.
                lose_until = Clock::now() + std::chrono::seconds(4);
                end = lose_until + std::chrono::seconds(2);
            }
            closed |= event == LinkEvent::Closed;
        }
        // Other reliable messages meanwhile, each acknowledged: the peer is
        // plainly there.
        if (joined && Clock::now() >= next_other) {
            Message other = {};
            other.kind = MessageKind::Checksum;
            other.step = next_step++;
            send_message(other, true);
            next_other = Clock::now() + std::chrono::milliseconds(100);
        }
        ENetEvent e;
        while (enet_host_service(guest, &e, 0) > 0) {
            if (e.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            Message got;
            if (decode_message(e.packet->data, e.packet->dataLength, got) &&
                got.kind == MessageKind::Checksum && got.step == lost_step)
                arrived = true;
            enet_packet_destroy(e.packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    enet_peer_reset(to_host);
    enet_host_destroy(guest);
    close_link();

    ASSERT_TRUE(joined) << "the guest never connected";
    EXPECT_FALSE(closed) << "the host let the guest go while it acknowledged everything else";
    EXPECT_TRUE(arrived) << "the message never came once the loss ended";
    ASSERT_GE(copies_at.size(), 5u) << "too few copies in 4 s";
    for (size_t i = 1; i < copies_at.size(); i++)
        EXPECT_LT(copies_at[i] - copies_at[i - 1], 1.25)
            << "copy " << i << " came " << copies_at[i] << " s after the first";
}

// A plain ENet guest of the test's own, on a port of its own: to the host
// each is another address.
struct RawGuest {
    ENetHost *host = nullptr;
    ENetPeer *peer = nullptr;
    bool connected = false;
    bool disconnected = false;
    std::vector<Message> heard;

    explicit RawGuest(int port)
    {
        host = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = static_cast<enet_uint16>(port);
        if (host)
            peer = enet_host_connect(host, &address, 1, 0);
    }
    ~RawGuest()
    {
        if (peer && !disconnected)
            enet_peer_reset(peer);
        if (host)
            enet_host_destroy(host);
    }
    void pump()
    {
        ENetEvent e;
        while (host && enet_host_service(host, &e, 0) > 0) {
            connected |= e.type == ENET_EVENT_TYPE_CONNECT;
            disconnected |= e.type == ENET_EVENT_TYPE_DISCONNECT;
            if (e.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            Message m;
            if (decode_message(e.packet->data, e.packet->dataLength, m))
                heard.push_back(m);
            enet_packet_destroy(e.packet);
        }
    }
    void say(const Message &m)
    {
        uint8_t bytes[max_message_size];
        const size_t size = encode_message(m, bytes, sizeof bytes);
        enet_peer_send(peer, 0, enet_packet_create(bytes, size, ENET_PACKET_FLAG_RELIABLE));
    }
};

Message return_with(const uint8_t *token)
{
    Message m = {};
    m.kind = MessageKind::Return;
    std::memcpy(m.token, token, session_token_size);
    return m;
}

// The host's events while every guest is served, for up to ms, until want
// says enough.
std::vector<LinkEvent> serve(std::vector<RawGuest *> guests, int ms,
                             bool (*want)(const std::vector<LinkEvent> &))
{
    std::vector<LinkEvent> events;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end && !want(events)) {
        Message m;
        LinkEvent event;
        while ((event = next_link_event(m)) != LinkEvent::None)
            events.push_back(event);
        for (RawGuest *g : guests)
            g->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return events;
}

bool has(const std::vector<LinkEvent> &events, LinkEvent wanted)
{
    return std::find(events.begin(), events.end(), wanted) != events.end();
}

TEST(Connection, TheHostTakesBackOnlyAConnectionThatPresentsTheSessionsToken)
{
    const int port = open_some_port();
    ASSERT_NE(port, 0) << "no port to host on";
    RawGuest first(port);
    auto connected = [](const std::vector<LinkEvent> &e) { return has(e, LinkEvent::Connected); };
    ASSERT_TRUE(has(serve({&first}, 3000, connected), LinkEvent::Connected));
    uint8_t token[session_token_size];
    for (size_t i = 0; i < session_token_size; i++)
        token[i] = static_cast<uint8_t>(i * 37 + 11);
    start_returns(token);

    // From another address, a token one bit off: dropped, and let go.
    uint8_t wrong[session_token_size];
    std::memcpy(wrong, token, session_token_size);
    wrong[session_token_size - 1] ^= 1;
    RawGuest stranger(port);
    auto nothing = [](const std::vector<LinkEvent> &) { return false; };
    for (int i = 0; i < 300 && !stranger.connected; i++)
        serve({&first, &stranger}, 10, nothing);
    ASSERT_TRUE(stranger.connected) << "the host had no room to hear a return";
    stranger.say(return_with(wrong));
    auto events = serve({&first, &stranger}, 1500,
                        [](const std::vector<LinkEvent> &e) { return has(e, LinkEvent::Dropped); });
    EXPECT_TRUE(has(events, LinkEvent::Dropped));
    EXPECT_FALSE(has(events, LinkEvent::Returned)) << "a wrong token was taken";
    serve({&first, &stranger}, 300, nothing);
    EXPECT_TRUE(stranger.disconnected) << "the stranger was not let go";

    // The guest come back from another address, with the token: it is the
    // link now, and the first connection is heard no more.
    RawGuest back(port);
    for (int i = 0; i < 300 && !back.connected; i++)
        serve({&first, &back}, 10, nothing);
    ASSERT_TRUE(back.connected);
    back.say(return_with(token));
    events = serve({&first, &back}, 1500,
                   [](const std::vector<LinkEvent> &e) { return has(e, LinkEvent::Returned); });
    ASSERT_TRUE(has(events, LinkEvent::Returned)) << "the token's connection was not taken back";
    Message pause = {};
    pause.kind = MessageKind::Pause;
    pause.paused = true;
    send_message(pause, true);
    first.say(pause);
    events = serve({&first, &back}, 500, nothing);
    EXPECT_FALSE(has(events, LinkEvent::Message)) << "the old connection is still heard";
    ASSERT_FALSE(back.heard.empty()) << "nothing reached the connection taken back";
    EXPECT_EQ(back.heard.back().kind, MessageKind::Pause);
    EXPECT_GE(link_figures().returns, 1u);
    close_link();
}

// A guest's look for games reaches the host's intercept and never ENet: from
// loopback, on none of the machine's networks, it is dropped unanswered.
TEST(Connection, AQueryForGamesFromOffTheHostsNetworksIsTakenAndNotAnswered)
{
    const int port = open_some_port();
    ASSERT_NE(port, 0) << "no port to host on";
    answer_lan_queries("ABC234");
    ENetSocket asker = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ASSERT_NE(asker, ENET_SOCKET_NULL);
    enet_socket_set_option(asker, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress host_address;
    enet_address_set_host(&host_address, "127.0.0.1");
    host_address.port = static_cast<enet_uint16>(port);
    LanQuery query = {{1, 2, 3, 4, 5, 6, 7, 8}};
    uint8_t bytes[lan_message_size];
    ENetBuffer buffer;
    buffer.data = bytes;
    buffer.dataLength = encode_lan_query(query, bytes, sizeof bytes);
    const LanAnswerFigures before = lan_answer_figures();
    for (int i = 0; i < 3; i++)
        ASSERT_GT(enet_socket_send(asker, &host_address, &buffer, 1), 0);
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    int answers = 0;
    while (Clock::now() < until) {
        Message m;
        while (next_link_event(m) != LinkEvent::None) {
        }
        uint8_t got[64];
        ENetBuffer in;
        in.data = got;
        in.dataLength = sizeof got;
        ENetAddress from;
        if (enet_socket_receive(asker, &from, &in, 1) > 0)
            answers++;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const LanAnswerFigures after = lan_answer_figures();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(after.answered, before.answered);
    EXPECT_EQ(after.dropped, before.dropped + 3);
    stop_lan_answers();
    enet_socket_destroy(asker);
    close_link();
}

}  // namespace
