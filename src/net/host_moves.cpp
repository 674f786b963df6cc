#include "net/host_moves.h"

#include "net/datagram_filter.h"

#include <cstring>
#include <random>

namespace {

uint16_t big_endian_16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

bool same_address(const ENetAddress &a, const ENetAddress &b)
{
    return a.host == b.host && a.port == b.port;
}

// A datagram of ENet's in form, to the peer trying, that carries the
// verify-connect of its connection: its connect id, byte for byte.
bool answers_try(const uint8_t *data, size_t size, const ENetPeer &trying, bool with_checksum)
{
    if (judge_datagram(data, size, true, with_checksum) != Datagram::Taken)
        return false;
    const uint16_t peer_field = big_endian_16(data);
    const uint16_t peer_id =
        peer_field & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peer_id != trying.incomingPeerID)
        return false;
    size_t at = peer_field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME
                    ? sizeof(ENetProtocolHeader)
                    : offsetof(ENetProtocolHeader, sentTime);
    if (with_checksum)
        at += sizeof(enet_uint32);
    // judge_datagram walked it to its exact end; a send command's data is
    // stepped over, never read as a command.
    while (at < size) {
        const uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        size_t whole = enet_protocol_command_size(command);
        if (command == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) {
            enet_uint32 id;
            std::memcpy(&id, data + at + offsetof(ENetProtocolVerifyConnect, connectID), sizeof id);
            if (id == trying.connectID)
                return true;
        } else if (command == ENET_PROTOCOL_COMMAND_SEND_RELIABLE) {
            whole += big_endian_16(data + at + offsetof(ENetProtocolSendReliable, dataLength));
        } else if (command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE) {
            whole += big_endian_16(data + at + offsetof(ENetProtocolSendUnreliable, dataLength));
        } else if (command == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED) {
            whole += big_endian_16(data + at + offsetof(ENetProtocolSendUnsequenced, dataLength));
        }
        at += whole;
    }
    return false;
}

}  // namespace

bool heard_from_host(HostMoves &m, const ENetAddress &from, const uint8_t *data, size_t size,
                     const ENetPeer *trying, bool with_checksum)
{
    if (m.moved && same_address(from, m.heard_at))
        return true;
    if (!trying || trying->state != ENET_PEER_STATE_CONNECTING ||
        !answers_try(data, size, *trying, with_checksum))
        return false;
    m.moved = true;
    m.heard_at = from;
    m.moves++;
    return true;
}

bool read_as_from_host(HostMoves &m, ENetHost *h, const ENetAddress &host_address,
                       const ENetPeer *trying, bool with_checksum)
{
    if (!heard_from_host(m, h->receivedAddress, h->receivedData, h->receivedDataLength, trying,
                         with_checksum))
        return false;
    h->receivedAddress = host_address;
    return true;
}

void seed_connect_id(ENetHost *host)
{
    host->randomSeed = static_cast<enet_uint32>(std::random_device{}());
}
