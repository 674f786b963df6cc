// What a game and a meeting server (bolvex-meet) say to each other, and the
// one place on each side that reads it off the wire. The game speaks from its
// own ENet socket, so that the server sees the port ENet's datagrams go out
// from; the server's relay forwards a session's ENet datagrams on the same
// port. Every meeting datagram therefore starts with a marker that no ENet
// datagram of the game can start with:
//
//   'M' 'B' 'V' 'X'   then the protocol's version and the message's kind.
//
// ENet's header opens with its 16-bit peer field, high byte first: bit 15 says
// a sent time follows, bit 14 that the datagram is compressed, bits 13-12 are
// the session, bits 11-0 the peer id. 'M' (0x4d) there would mean compressed
// and peer id 0xd.., and the game gives ENet no compressor (its filter drops a
// compressed datagram) and its hosts room for a handful of peers, so their ids
// are 0 to a few, or 0xfff before a connection is made. Either alone keeps
// the two apart. The relay forwards nothing that starts with the marker.
//
// Every message has a fixed size by its kind, and is checked whole before any
// of it is used. Numbers are high byte first (network order), as addresses are
// written. A request that needs the server to hold something for its sender
// carries a token the server gave that sender's address; until an address has
// sent one back, the server never answers it with more bytes than it sent.
#pragma once

#include "net/meet_code.h"

#include <cstddef>
#include <cstdint>

// Raised whenever what a game and the server say changes. The header (marker,
// version, kind) and the Refusal never change, so that a server can tell a
// game of another version why it will not answer.
const uint8_t meet_protocol_version = 2;
const uint16_t default_meet_port = 6262;  // the probe port is the next one
const size_t meet_token_size = 8;
const size_t meet_nonce_size = 8;
const size_t meet_tag_size = 4;
const size_t meet_header_size = 6;
const size_t max_meet_message_size = 40;
// The longest wait a server may ask of a guest before it connects.
const uint16_t longest_meet_wait_ms = 5000;

extern const uint8_t meet_marker[4];

// An IPv4 address and port, as numbers (not in network order). Zero and zero
// is "none" where a message allows it.
struct MeetAddress {
    uint32_t ip;
    uint16_t port;
};

bool operator==(const MeetAddress &a, const MeetAddress &b);

// What a game sends a meeting server.
enum class MeetAsk : uint8_t {
    Register = 1,  // a host wants a code, or has one and keeps it alive
    Release = 2,   // forget the sender's code, and its session unless relayed
    Join = 3,      // a guest gives a code
    Ready = 4,     // the host heard of its guest, and starts its probes
    Relay = 5,     // a member of a session wants its datagrams relayed
    Probe = 6,     // which address and port did you see? (either port)
};

struct MeetRequest {
    MeetAsk kind;
    uint8_t token[meet_token_size];   // all but Probe; all zero: none yet
    char code[meet_code_length + 1];  // Join, upper case, NUL-ended
    MeetAddress lan;                  // Register, Join: the sender's own address and port
    uint32_t session;                 // Ready, Relay
    uint8_t nonce[meet_nonce_size];   // Probe: the sender's own, given back
};

// What a meeting server sends a game.
enum class MeetTell : uint8_t {
    Challenge = 0x81,   // send again, with this token
    Registered = 0x82,  // the host's code, for this long unless registered again
    Introduce = 0x83,   // the other side of a session, and who goes first
    RelayReady = 0x84,  // the session's datagrams are relayed from now on
    Refusal = 0x85,     // why a request was not done
    Seen = 0x86,        // a probe's answer: where it came from
};

enum class MeetRole : uint8_t { Host = 1, Guest = 2 };

enum class MeetRefused : uint8_t {
    OtherVersion = 1,  // the server speaks another version (the header's)
    NoSuchCode = 2,    // no host holds that code: mistyped, or its host stopped
    HostSilent = 3,    // the code's host did not answer
    Busy = 4,          // the code's host is meeting another guest
    Full = 5,          // the server has no room for another code, session or relay
    TooManyTries = 6,  // too many joins from this address: wait a little
    NoSession = 7,     // no such session of the sender's
};

struct MeetReply {
    MeetTell kind;
    uint8_t version;  // meet_protocol_version; a Refusal of OtherVersion: the server's
    uint8_t token[meet_token_size];   // all but Refusal and Seen: the one to send from now on
    char code[meet_code_length + 1];  // Registered
    uint16_t lifetime_s;              // Registered: 1 to 3600
    MeetAddress seen;                 // Registered, Seen: the sender's address as the server saw it
    uint32_t session;                 // Introduce, RelayReady; never 0
    uint8_t tag[meet_tag_size];       // RelayReady: the receiver's relay tag, not all zero
    MeetRole role;                    // Introduce: the receiver's
    uint16_t wait_ms;                 // Introduce: wait this long before connecting
    MeetAddress other_public;         // Introduce: as the server saw it
    MeetAddress other_lan;            // Introduce: as the other side gave it, or none
    MeetRefused refused;              // Refusal
    MeetAsk about;                    // Refusal: the kind of request refused
    uint8_t nonce[meet_nonce_size];   // Seen: the probe's
};

// Whether the bytes start as a meeting datagram (the marker), whatever follows:
// what the game's socket and the relay tell apart by.
bool starts_as_meeting(const uint8_t *data, size_t size);

// The bytes of a request or reply in out; their count, or 0 if there is no
// room or the message is not one the matching reader would take.
size_t encode_meet_request(const MeetRequest &request, uint8_t *out, size_t room);
size_t encode_meet_reply(const MeetReply &reply, uint8_t *out, size_t room);

// A request or reply from bytes off the wire: true only for one the other
// side could have sent, whole and nothing after it.
bool decode_meet_request(const uint8_t *data, size_t size, MeetRequest &out);
bool decode_meet_reply(const uint8_t *data, size_t size, MeetReply &out);

// A request in another version of the protocol (the marker, a version that is
// neither ours nor 0, a kind, and no shorter than a Refusal): the server
// answers it with a Refusal of OtherVersion in its own version. about is the
// request's kind where it is one of ours, else Release.
bool is_other_meet_version(const uint8_t *data, size_t size, MeetAsk &about);

// A relayed datagram is an ENet datagram of a host that has a checksum: the
// 4 bytes of the checksum field, after the peer field and the sent time if
// there is one, are the member's relay tag (docs/meeting.md). Where they start,
// or 0 for a datagram too short to hold them.
size_t relay_tag_offset(const uint8_t *data, size_t size);

// The size each kind has on the wire, or 0 for no kind of ours.
size_t meet_request_size(MeetAsk kind);
size_t meet_reply_size(MeetTell kind);
