#include "net/datagram_filter.h"

#include <enet/enet.h>

namespace {

uint16_t big_endian_16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

// Where a send command keeps the length of the data after it.
size_t data_length_offset(uint8_t command)
{
    switch (command) {
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        return offsetof(ENetProtocolSendReliable, dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        return offsetof(ENetProtocolSendUnreliable, dataLength);
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        return offsetof(ENetProtocolSendUnsequenced, dataLength);
    default:
        return 0;
    }
}

bool is_fragment(uint8_t command)
{
    return command == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT ||
           command == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT;
}

}  // namespace

Datagram judge_datagram(const uint8_t *data, size_t size, bool from_peer, bool with_checksum)
{
    if (!from_peer)
        return Datagram::Stranger;
    if (size > longest_datagram)
        return Datagram::TooLong;
    if (size < offsetof(ENetProtocolHeader, sentTime))
        return Datagram::Unwalkable;
    const uint16_t peer_field = big_endian_16(data);
    if (peer_field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED)
        return Datagram::Compressed;
    size_t at = peer_field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME
                    ? sizeof(ENetProtocolHeader)
                    : offsetof(ENetProtocolHeader, sentTime);
    if (with_checksum)
        at += sizeof(enet_uint32);
    if (at > size)
        return Datagram::Unwalkable;
    // A datagram with a header and no command is no datagram ENet sends.
    if (at == size)
        return Datagram::Unwalkable;
    while (at < size) {
        const uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (is_fragment(command))
            return Datagram::Fragment;
        const size_t command_size =
            command < ENET_PROTOCOL_COMMAND_COUNT ? enet_protocol_command_size(command) : 0;
        if (command_size == 0 || command_size > size - at)
            return Datagram::Unwalkable;
        size_t whole = command_size;
        if (const size_t offset = data_length_offset(command))
            whole += big_endian_16(data + at + offset);
        if (whole > size - at)
            return Datagram::Unwalkable;
        at += whole;
    }
    return Datagram::Taken;
}
