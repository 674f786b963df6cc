// What the two sides of a network match say to each other, and the one place
// that reads it off the wire. A message is checked whole before any of it is
// used, and has a fixed most size: a peer's bytes never reach a path, a format
// string or the settings file, and cannot make the game keep more than this.
#pragma once

#include <cstddef>
#include <cstdint>

// Raised whenever what the sides say changes; both must speak the same one.
const uint32_t protocol_version = 2;
const size_t version_text_size = 16;  // the game's version, "1.0.0", and its end
const int max_inputs_per_message = 120;  // two seconds of steps
const size_t max_message_size = 256;
// The session's own secret, from the host's Welcome: a guest that comes back
// from another address presents it. Never shown, never written.
const size_t session_token_size = 16;

enum class MessageKind : uint8_t {
    Hello = 1,     // the guest's first word: who it is
    Welcome = 2,   // the host's answer: the match's seed
    Refusal = 3,   // the host's answer to a guest it will not play
    Inputs = 4,    // inputs not yet acknowledged, and what the sender has of the other's
    Checksum = 5,  // the confirmed record's fingerprint at a step
    Pause = 6,     // P pressed: both sides pause, or go on
    Leave = 7,     // the player left the match, at the step it names
    Return = 8,    // a guest back on a new connection, with the session's token
};

enum class Refused : uint8_t { OtherVersion = 1 };

struct Message {
    MessageKind kind;
    // Hello and Welcome: the game's version and the protocol it speaks.
    char version[version_text_size];
    uint32_t protocol;
    uint32_t seed;  // Welcome
    uint8_t token[session_token_size];  // Welcome (of this protocol) and Return
    Refused refused;
    // Inputs: the sender's inputs of steps first_step onwards. Leave: those
    // the receiver may lack of the steps before the one it names, which
    // start at step - count.
    int32_t first_step;
    int count;
    uint8_t inputs[max_inputs_per_message];
    int32_t acknowledged;  // the sender has the receiver's inputs before this step
    int32_t confirmed;     // Inputs: the sender has confirmed the steps before this
    // Checksum; Leave: the steps the match is kept with, all before it
    int32_t step;
    uint32_t checksum;
    bool paused;  // Pause
};

// The message's bytes in out; their count, or 0 if it has no room or the
// message is not one decode_message would take.
size_t encode_message(const Message &message, uint8_t *out, size_t room);

// A message from bytes off the wire: true only for one the game could have
// sent, whole and nothing after it.
bool decode_message(const uint8_t *data, size_t size, Message &out);
