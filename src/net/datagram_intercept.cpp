// ENet's intercept: every datagram the connection's socket reads is sorted
// here before ENet parses it (the same network's queries, the DHT's, the
// meeting server's replies, the relay's tag, a knock in a match, the filter).
#include "net/connection_state.h"
#include "net/datagram_filter.h"
#include "net/lan_host.h"

#include <cstddef>
#include <cstring>

using namespace connection_parts;

namespace {

DatagramTaker taker = nullptr;

bool carries_relay_tag(const uint8_t *data, size_t size)
{
    const size_t at = relay_tag_offset(data, size);
    return at && std::memcmp(data + at, relay_tag, meet_tag_size) == 0;
}

// A datagram that only asks ENet for a connection: to no peer yet, its one
// command a connect.
bool asks_to_connect(const uint8_t *data, size_t size)
{
    if (size < sizeof(ENetProtocolHeader) + sizeof(ENetProtocolConnect))
        return false;
    const uint16_t peer_field = static_cast<uint16_t>(data[0] << 8 | data[1]);
    if ((peer_field & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    const size_t at = peer_field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME
                          ? sizeof(ENetProtocolHeader)
                          : offsetof(ENetProtocolHeader, sentTime);
    return size == at + sizeof(ENetProtocolConnect) &&
           (data[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

}  // namespace

// ENet hands every datagram it reads to this first: what it need not parse
// is dropped unseen, and counted.
int ENET_CALLBACK connection_parts::look_at_datagram(ENetHost *h, ENetEvent *)
{
    if (take_lan_datagram(h))
        return 1;
    // The DHT's nodes are strangers all: sorted out ahead of the rule for them.
    if (taker && taker(h->receivedData, h->receivedDataLength, meet_address_of(h->receivedAddress)))
        return 1;
    if (meet_known && same_address(h->receivedAddress, meet_server) &&
        starts_as_meeting(h->receivedData, h->receivedDataLength)) {
        take_meeting_datagram(h->receivedData, h->receivedDataLength);
        return 1;
    }
    bool from_peer = !peer_known || same_address(h->receivedAddress, peer_address);
    if (relay_tagged && !carries_relay_tag(h->receivedData, h->receivedDataLength)) {
        dropped++;
        return 1;
    }
    if (!from_peer && !hosting && returns_on)
        from_peer = read_as_from_host(host_moves, h, peer_address, newcomer, relay_tagged);
    // In a match the host takes a connection from anywhere, one at a time,
    // to see whether it is its guest come back: ENet's connect first, then
    // only what comes from where that came.
    if (!from_peer && hosting && returns_on) {
        if (newcomer) {
            from_peer = same_address(h->receivedAddress, newcomer->address);
        } else if (knocking) {
            from_peer = same_address(h->receivedAddress, knock_address);
        } else if (asks_to_connect(h->receivedData, h->receivedDataLength)) {
            from_peer = true;
            knocking = true;
            knock_address = h->receivedAddress;
            newcomer_since = std::chrono::steady_clock::now();
        }
    }
    if (judge_datagram(h->receivedData, h->receivedDataLength, from_peer, relay_tagged) ==
        Datagram::Taken)
        return 0;
    dropped++;
    return 1;
}

void take_datagrams_first(DatagramTaker first)
{
    taker = first;
}
