// What the game lets ENet read: every datagram that reaches the game's port
// is looked at here first, and one that ENet has no business parsing is
// dropped unseen. A stranger's bytes then cannot end a match, grow what the
// game holds, or reach the parts of ENet that a hostile datagram has broken
// before (its fragment handling).
#pragma once

#include <cstddef>
#include <cstdint>

// The longest datagram ENet sends here: it packs acknowledgements, pings and
// queued messages into one datagram up to its MTU, so no smaller bound holds.
const size_t longest_datagram = 1400;

enum class Datagram {
    Taken,          // ENet may read it
    TooLong,        // over longest_datagram
    Unwalkable,     // its commands do not end exactly where it ends
    Compressed,     // the game never compresses
    Fragment,       // no message of the game is ever split
    Stranger,       // not from the other player, once there is one
};

// Whether the bytes are a datagram of ours in form: a header of 2 bytes, or
// 4 with the sent time, then whole commands, each of ENet's size for it (and
// its data for the send commands), to the last byte. from_peer says whether
// it came from the other player's address, or there is none yet; with_checksum
// that the header ends in ENet's 4-byte checksum field (a relayed match's: the
// meeting server's relay tag is there).
Datagram judge_datagram(const uint8_t *data, size_t size, bool from_peer,
                        bool with_checksum = false);
