// The one connection of a network match, over UDP through ENet: the host waits
// for a single guest on a port, the guest joins a host by name or address.
// Everything that comes in is read by the message reader first; what it will
// not take is dropped and counted, never acted on.
#pragma once

#include "net/link.h"

#include <cstdint>
#include <string>
#include <vector>

const int default_port = 7007;
// Nothing heard from the other side for this long: it is gone.
const uint32_t peer_timeout_ms = 3000;

// Starts waiting for a guest, or starts joining a host; false with a line for
// the player in problem when that cannot even begin.
bool host_on(int port, std::string &problem);
bool join_host(const std::string &host, int port, std::string &problem);

// The machine's IPv4 addresses a guest might reach, for the host's screen.
std::vector<std::string> local_addresses();


// Sends what waits and takes the next thing that came, without waiting:
// called until it gives None, every frame.
LinkEvent next_link_event(Message &message);

// Reliable for what must arrive (the greetings, a checksum, a pause, the
// leaving); the inputs go unreliable, each message carrying all the sender's
// inputs the other has not yet acknowledged, so a lost one costs nothing.
void send_message(const Message &message, bool reliable);

// The host lets go of a guest that never greeted, and waits for another.
void drop_peer();

// The connection as the session and the greeting use it.
Link connection_link();

// Says goodbye (after what waits to be sent) and lets the connection go.
void close_link();

struct LinkFigures {
    uint32_t round_trip_ms;
    uint64_t dropped;       // datagrams the filter or the message reader refused
    uint64_t failed_calls;  // ENet service calls that failed, and were read past
};
LinkFigures link_figures();
