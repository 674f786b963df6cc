#include "net/connection.h"

#include "net/connection_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace connection_parts;

namespace {

// How long the goodbye may take: what waits (a Leave) and the disconnect
// acknowledged, lost datagrams sent again.
const auto goodbye_time = std::chrono::seconds(1);

}  // namespace

namespace connection_parts {

ENetHost *host = nullptr;
ENetPeer *peer = nullptr;
bool connected = false;
// Where the other player's datagrams come from: the host joined, or the guest
// once it is there. Until then (a host waiting) anyone may knock.
bool peer_known = false;
ENetAddress peer_address;

bool same_address(const ENetAddress &a, const ENetAddress &b)
{
    return a.host == b.host && a.port == b.port;
}

ENetAddress enet_address_of(const MeetAddress &a)
{
    ENetAddress e;
    e.host = ENET_HOST_TO_NET_32(a.ip);
    e.port = a.port;
    return e;
}

MeetAddress meet_address_of(const ENetAddress &e)
{
    return MeetAddress{ENET_NET_TO_HOST_32(e.host), e.port};
}

void know_peer(const ENetAddress &address)
{
    peer_known = true;
    peer_address = address;
}

}  // namespace connection_parts

bool host_on(int port, std::string &problem)
{
    close_link();
    start_figures();
    if (!start_enet(problem))
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    // Room for the guest and for the guest come back on a new connection.
    host = make_host(&address, 2);
    hosting = true;
    if (!host) {
        problem = "port " + std::to_string(port) + " could not be opened (in use?)";
        return false;
    }
    return true;
}

bool join_host(const std::string &name, int port, std::string &problem)
{
    close_link();
    start_figures();
    if (!start_enet(problem))
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, name.c_str()) != 0) {
        problem = "no host called " + name + " was found";
        return false;
    }
    address.port = static_cast<enet_uint16>(port);
    // Room for the connection and, in a match, a new one to come back on.
    host = make_host(nullptr, 2);
    hosting = false;
    if (!host) {
        problem = "the network could not be started";
        return false;
    }
    peer = enet_host_connect(host, &address, channels, 0);
    if (!peer) {
        problem = "the network could not be started";
        close_link();
        return false;
    }
    know_peer(address);
    set_timeout(peer, connect_timeout_ms);
    return true;
}

LinkEvent next_link_event(Message &message)
{
    if (!host)
        return LinkEvent::Closed;
    if (hosting && newcomer && std::chrono::steady_clock::now() - newcomer_since > return_bound)
        let_newcomer_go();
    if (hosting)
        end_stale_knock();
    ENetEvent event;
    // A failed call ends this look; the next look reads on.
    if (service(event, 0) <= 0)
        return LinkEvent::None;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        // One other player only: once one is connected any other is turned
        // away (but, in a match, one that may be the guest come back), and
        // from then on only its datagrams are read. A guest trying several
        // ways keeps the first way through.
        if (connected && event.peer != peer) {
            // The host's knock from elsewhere, to present the token.
            if (hosting && returns_on && !newcomer) {
                newcomer = event.peer;
                knocking = false;
                newcomer_since = std::chrono::steady_clock::now();
                set_up_connected_peer(newcomer);
                return LinkEvent::None;
            }
            // The guest's own new connection went through: it presents the
            // token, first of all, and is the link from now on.
            if (!hosting && event.peer == newcomer) {
                take_back(newcomer);
                set_up_connected_peer(peer);
                Message back = {};
                back.kind = MessageKind::Return;
                std::memcpy(back.token, session_token, session_token_size);
                send_message(back, true);
                return LinkEvent::Returned;
            }
            enet_peer_disconnect_now(event.peer, 0);
            return LinkEvent::None;
        }
        peer = event.peer;
        for (ENetPeer *other : tries)
            if (other != peer)
                enet_peer_disconnect_now(other, 0);
        tries.clear();
        know_peer(peer->address);
        set_up_connected_peer(peer);
        connected = true;
        return LinkEvent::Connected;
    case ENET_EVENT_TYPE_RECEIVE: {
        if (hosting && newcomer && event.peer == newcomer) {
            // Its first word must be the session's token; anything else
            // from a new address is dropped, and the connection with it.
            Message back;
            const bool ours = decode_message(event.packet->data, event.packet->dataLength, back) &&
                              back.kind == MessageKind::Return &&
                              same_token(back.token, session_token);
            enet_packet_destroy(event.packet);
            if (!ours) {
                let_newcomer_go();
                dropped++;
                return LinkEvent::Dropped;
            }
            take_back(newcomer);
            return LinkEvent::Returned;
        }
        const bool ours = event.peer == peer &&
                          decode_message(event.packet->data, event.packet->dataLength, message);
        enet_packet_destroy(event.packet);
        if (ours)
            return LinkEvent::Message;
        dropped++;
        return LinkEvent::Dropped;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (newcomer && event.peer == newcomer) {
            newcomer = nullptr;
            return LinkEvent::None;
        }
        if (event.peer == peer) {
            peer = nullptr;
            connected = false;
            return LinkEvent::Closed;
        }
        return LinkEvent::None;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
    return LinkEvent::None;
}

void send_message(const Message &message, bool reliable)
{
    if (!peer || !connected)
        return;
    uint8_t bytes[max_message_size];
    const size_t size = encode_message(message, bytes, sizeof bytes);
    if (size == 0)
        return;
    ENetPacket *packet = enet_packet_create(
        bytes, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet && enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

void drop_peer()
{
    if (!host || !peer)
        return;
    // A guest that joined only as far as ENet and never greeted: its place
    // is free again for a player.
    enet_peer_disconnect_now(peer, 0);
    peer = nullptr;
    connected = false;
    peer_known = false;
}

void close_link()
{
    if (host && peer && connected) {
        // What waits (a Leave) first, every word of it acknowledged, and only
        // then the goodbye: a goodbye that overtakes a message makes ENet
        // on the other side throw the message away, and some versions of
        // ENet's own disconnect_later send the goodbye too soon or never. Up
        // to goodbye_time for both; past that the other side notices the
        // silence within silence_lost_ms.
        const auto until = std::chrono::steady_clock::now() + goodbye_time;
        bool said = false;
        while (std::chrono::steady_clock::now() < until) {
            if (!said && everything_acknowledged(peer)) {
                enet_peer_disconnect(peer, 0);
                said = true;
            }
            ENetEvent event;
            if (service(event, 10) < 0) {
                // Read on after a pause, rather than spin on a bad socket.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer)
                break;
        }
    }
    if (host) {
        if (peer)
            enet_peer_reset(peer);
        enet_host_destroy(host);
    }
    host = nullptr;
    peer = nullptr;
    connected = false;
    peer_known = false;
    returns_on = false;
    newcomer = nullptr;
    knocking = false;
    host_moves = HostMoves{};
    forget_meeting();
}

bool send_datagram(const MeetAddress &to, const uint8_t *data, size_t size)
{
    if (!host)
        return false;
    const ENetAddress address = enet_address_of(to);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t *>(data);
    buffer.dataLength = size;
    return enet_socket_send(host->socket, &address, &buffer, 1) == static_cast<int>(size);
}

uint16_t connection_port()
{
    ENetAddress bound;
    if (!host || enet_socket_get_address(host->socket, &bound) != 0)
        return 0;
    return bound.port;
}

MeetAddress peer_meet_address()
{
    if (!peer || !connected)
        return MeetAddress{0, 0};
    return meet_address_of(peer->address);
}

namespace {

void send_through(void *, const Message &message, bool reliable)
{
    send_message(message, reliable);
}

LinkEvent take_from(void *, Message &message)
{
    return next_link_event(message);
}

void drop_through(void *)
{
    drop_peer();
}

}  // namespace

Link connection_link()
{
    return Link{nullptr, send_through, take_from, drop_through};
}
