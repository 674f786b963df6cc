// The bytes of a message on the wire, written into a room of a given size
// and read from a datagram of a given size: a write past the room, or a read
// past the end, only marks the writer full or the reader bad, which the
// message's own writer and reader then refuse whole. The game's messages are
// little-endian, the meeting server's big-endian, as network order is.
#pragma once

#include <cstddef>
#include <cstdint>

struct WireWriter {
    uint8_t *out;
    size_t room, used = 0;
    bool full = false;

    void byte(uint8_t b)
    {
        if (used >= room) {
            full = true;
            return;
        }
        out[used++] = b;
    }
    void bytes(const uint8_t *b, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            byte(b[i]);
    }
    void le32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            byte(static_cast<uint8_t>(v >> (8 * i)));
    }
    void be16(uint16_t v)
    {
        byte(static_cast<uint8_t>(v >> 8));
        byte(static_cast<uint8_t>(v));
    }
    void be32(uint32_t v)
    {
        be16(static_cast<uint16_t>(v >> 16));
        be16(static_cast<uint16_t>(v));
    }
    // What was written, or 0 when it did not fit.
    size_t written() const { return full ? 0 : used; }
};

struct WireReader {
    const uint8_t *data;
    size_t size, at = 0;
    bool bad = false;

    uint8_t byte()
    {
        if (at >= size) {
            bad = true;
            return 0;
        }
        return data[at++];
    }
    void bytes(uint8_t *b, size_t n)
    {
        for (size_t i = 0; i < n; i++)
            b[i] = byte();
    }
    uint32_t le32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    uint16_t be16()
    {
        const uint16_t high = byte();
        return static_cast<uint16_t>(high << 8 | byte());
    }
    uint32_t be32()
    {
        const uint32_t high = be16();
        return high << 16 | be16();
    }
    // Read to the last byte and no further, with nothing marked bad.
    bool whole() const { return !bad && at == size; }
};
