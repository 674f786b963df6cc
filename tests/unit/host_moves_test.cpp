// The guest's rule for a host heard from a new address: taken only with the
// host's real answer (ENet's verify-connect, read off a real handshake on
// loopback) to the guest's connection still being made; once taken, that
// address is the host's, until a later answer names another.
#include "net/host_moves.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes *kept = nullptr;

// Keeps the first datagram that carries a verify-connect, and lets ENet read
// none: the guest's peer stays connecting.
int ENET_CALLBACK keep_answer(ENetHost *h, ENetEvent *)
{
    // The handshake's datagrams hold commands of fixed sizes only.
    const uint8_t *d = h->receivedData;
    const size_t size = h->receivedDataLength;
    for (size_t at = size > 0 && d[0] & 0x80 ? 4 : 2; kept->empty() && at < size;) {
        const uint8_t command = d[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (command == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT)
            kept->assign(d, d + size);
        const size_t step =
            command < ENET_PROTOCOL_COMMAND_COUNT ? enet_protocol_command_size(command) : 0;
        if (step == 0)
            break;
        at += step;
    }
    return 1;
}

ENetAddress address(uint32_t host, uint16_t port)
{
    ENetAddress a;
    a.host = host;
    a.port = port;
    return a;
}

size_t connect_id_at(const Bytes &answer)
{
    const size_t header = answer[0] & 0x80 ? 4 : 2;
    for (size_t at = header; at < answer.size();
         at += enet_protocol_command_size(answer[at] & ENET_PROTOCOL_COMMAND_MASK))
        if ((answer[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT)
            return at + offsetof(ENetProtocolVerifyConnect, connectID);
    return 0;
}

struct Handshake {
    ENetHost *server = nullptr;
    ENetHost *client = nullptr;
    ENetPeer *trying = nullptr;
    Bytes answer;

    Handshake()
    {
        ENetAddress any = address(ENET_HOST_ANY, 0);
        server = enet_host_create(&any, 1, 1, 0, 0);
        client = enet_host_create(nullptr, 2, 1, 0, 0);
        if (!server || !client)
            return;
        client->intercept = keep_answer;
        kept = &answer;
        ENetAddress to = {};
        enet_socket_get_address(server->socket, &to);
        enet_address_set_host(&to, "127.0.0.1");
        seed_connect_id(client);
        trying = enet_host_connect(client, &to, 1, 0);
        for (int i = 0; i < 200 && answer.empty(); i++)
            for (ENetHost *h : {client, server}) {
                ENetEvent event;
                while (enet_host_service(h, &event, 1) > 0)
                    ;
            }
        kept = nullptr;
    }
    ~Handshake()
    {
        if (client)
            enet_host_destroy(client);
        if (server)
            enet_host_destroy(server);
    }
};

TEST(HostMoves, OnlyTheHostsAnswerFromANewAddressMakesItTheHosts)
{
    ASSERT_EQ(enet_initialize(), 0);
    {
        Handshake hs;
        ASSERT_TRUE(hs.trying);
        ASSERT_EQ(hs.trying->state, ENET_PEER_STATE_CONNECTING);
        ASSERT_FALSE(hs.answer.empty()) << "the server never answered";
        const size_t id_at = connect_id_at(hs.answer);
        ASSERT_NE(id_at, 0u);

        Bytes wrong_id = hs.answer;
        wrong_id[id_at] ^= 0x01;
        Bytes other_peer = hs.answer;
        other_peer[1] ^= 0x01;  // the header's peer number
        Bytes cut = hs.answer;
        cut.pop_back();
        // A ping to the same peer: what a stranger may guess of ENet.
        Bytes ping = {hs.answer[0], hs.answer[1]};
        if (hs.answer[0] & 0x80)
            ping.insert(ping.end(), {hs.answer[2], hs.answer[3]});
        ping.insert(ping.end(),
                    {ENET_PROTOCOL_COMMAND_PING | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE, 0xff,
                     0x00, 0x01});
        // The answer as a relayed match carries it: the relay's tag after
        // the header.
        const size_t header = hs.answer[0] & 0x80 ? 4 : 2;
        Bytes tagged = hs.answer;
        tagged.insert(tagged.begin() + header, {1, 2, 3, 4});

        const ENetAddress a = address(0x0a000001, 20001);
        const ENetAddress b = address(0x0a000001, 20002);
        const ENetAddress c = address(0x0a000002, 20001);
        const ENetAddress stranger = address(0x0b000001, 7007);
        struct Step {
            const char *what;
            ENetAddress from;
            const Bytes *bytes;
            bool trying;  // the guest's connection still being made
            bool with_checksum;
            bool taken;
        };
        const Step steps[] = {
            {"a stranger's ping before any answer", stranger, &ping, true, false, false},
            {"the answer with one bit of its connect id wrong", a, &wrong_id, true, false, false},
            {"the answer to another peer number", a, &other_peer, true, false, false},
            {"the answer cut short", a, &cut, true, false, false},
            {"the answer with no connection being made", a, &hs.answer, false, false, false},
            {"the host's answer from a new address", a, &hs.answer, true, false, true},
            {"then a ping from that address", a, &ping, false, false, true},
            {"a ping from the same host at another port", b, &ping, false, false, false},
            {"the answer again from elsewhere, its connection made", c, &hs.answer, false, false,
             false},
            {"the host's answer relayed, from a second new address", b, &tagged, true, true, true},
            {"the first new address, the host since moved on", a, &ping, false, false, false},
            {"the second, as the host's", b, &ping, false, false, true},
            {"a stranger's ping after all that", stranger, &ping, true, false, false},
        };
        HostMoves moves = {};
        uint64_t expected_moves = 0;
        ENetAddress heard_at = {};
        for (const Step &s : steps) {
            hs.trying->state = s.trying ? ENET_PEER_STATE_CONNECTING : ENET_PEER_STATE_CONNECTED;
            const bool taken = heard_from_host(moves, s.from, s.bytes->data(), s.bytes->size(),
                                               hs.trying, s.with_checksum);
            EXPECT_EQ(taken, s.taken) << s.what;
            if (taken &&
                !(moves.moved && heard_at.host == s.from.host && heard_at.port == s.from.port)) {
                expected_moves++;
                heard_at = s.from;
            }
            EXPECT_EQ(moves.moves, expected_moves) << s.what;
            EXPECT_EQ(moves.heard_at.host, heard_at.host) << s.what;
            EXPECT_EQ(moves.heard_at.port, heard_at.port) << s.what;
        }
        EXPECT_FALSE(heard_from_host(moves, a, hs.answer.data(), hs.answer.size(), nullptr, false))
            << "no connection being made at all";
        hs.trying->state = ENET_PEER_STATE_CONNECTING;
    }
    enet_deinitialize();
}

TEST(HostMoves, TheConnectIdOfAConnectionMadeAgainIsNotTheClocks)
{
    ASSERT_EQ(enet_initialize(), 0);
    ENetHost *client = enet_host_create(nullptr, 2, 1, 0, 0);
    ASSERT_TRUE(client);
    const ENetAddress to = address(0x0100007f, 9);
    // ENet counts connect ids up from its seed: two hosts made at one moment
    // seeded alike would give ids a stranger could guess from the first.
    std::vector<enet_uint32> ids;
    for (int i = 0; i < 2; i++) {
        seed_connect_id(client);
        ENetPeer *p = enet_host_connect(client, &to, 1, 0);
        ASSERT_TRUE(p);
        ids.push_back(p->connectID);
    }
    EXPECT_NE(ids[1], ids[0] + 1) << "the second id follows the first";
    enet_host_destroy(client);
    enet_deinitialize();
}

}  // namespace
