// What a guest looking for games on its own network and a host of one say:
// the guest's query, sent to each of its networks' broadcast addresses on the
// game's port, and the host's answer, its machine name and code. Both reach
// the host's ENet socket, so each starts with a marker no ENet datagram of
// the game starts with:
//
//   'L' 'B' 'V' 'X'   then the version and the kind.
//
// 'L' (0x4c) as ENet's first header byte has the compressed bit (0x40) set,
// which the game never uses, and a peer id of 0xc.., which no host of the
// game has (room for a handful; 0xfff before a connection). Nor is it the
// meeting's 'M' or the DHT's 'd'.
//
// Both messages have one size, the query padded to the answer's, so that an
// answer is never larger than what asked for it. Every byte is checked before
// any is used; a machine name is printable ASCII, cut to its field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

const uint8_t lan_protocol_version = 1;
const size_t lan_nonce_size = 8;
const size_t lan_longest_name = 31;
// Marker 4, version 1, kind 1, nonce 8, code 6, name's length 1, name 31.
const size_t lan_message_size = 52;

extern const uint8_t lan_marker[4];

enum class LanKind : uint8_t { Query = 1, Answer = 2 };

struct LanQuery {
    uint8_t nonce[lan_nonce_size];  // the guest's own, said back in the answer
};

struct LanAnswer {
    uint8_t nonce[lan_nonce_size];
    std::string code;  // six characters of the code alphabet, upper case; empty: none yet
    std::string name;  // 1 to lan_longest_name printable ASCII characters
};

// Whether a datagram that reached the game's port says it is of these: the
// marker, whatever follows (the reader then judges it whole).
bool starts_as_lan(const uint8_t *data, size_t size);

// Exactly lan_message_size bytes into out (room for at least that); 0 when
// the message cannot be written (an answer's code or name out of form).
size_t encode_lan_query(const LanQuery &query, uint8_t *out, size_t room);
size_t encode_lan_answer(const LanAnswer &answer, uint8_t *out, size_t room);

// Whole or not at all: the size, marker, version and kind, the query's
// padding all zero, the answer's code (or none), its name's length and
// bytes, and the zero bytes after it.
bool decode_lan_query(const uint8_t *data, size_t size, LanQuery &query);
bool decode_lan_answer(const uint8_t *data, size_t size, LanAnswer &answer);

// A machine's own name as it may go out: each byte outside printable ASCII
// a '?', cut to lan_longest_name; an empty one "?".
std::string cleaned_lan_name(const std::string &name);
