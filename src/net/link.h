// What a network match sends and takes through: ENet in the game
// (net/connection.h), a simulated bad link in the tests. The session and the
// greeting see only this.
#pragma once

#include "net/messages.h"

#include <cstdint>

// Nothing from the other side for this long ends a match as lost; anything
// shorter is waited out, and the match goes on from where it stood. The
// game judges it: ENet's own timeout for a connected peer lies past it.
const uint32_t silence_lost_ms = 15000;

enum class LinkEvent {
    None,       // nothing more came
    Connected,  // the other side is there
    Message,    // a message of ours came, in message
    Dropped,    // bytes that were no message of ours came, and were dropped
    Closed,     // the other side left, or was not heard for too long
    Returned,   // the other side came back on a new connection, with the token
};

struct Link {
    void *state;
    // Reliable for what must arrive (the greetings, a checksum, a pause, the
    // leaving); unreliable for the inputs, which repeat until acknowledged.
    void (*send)(void *state, const Message &message, bool reliable);
    // The next thing that came, without waiting.
    LinkEvent (*take)(void *state, Message &message);
    // Lets go of a peer that never greeted, so that another may come.
    void (*drop_peer)(void *state);
};
