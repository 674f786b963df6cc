// The one connection of a network match, over UDP through ENet: the host waits
// for a single guest on a port, the guest joins a host by name or address.
// Everything that comes in is read by the message reader first; what it will
// not take is dropped and counted, never acted on.
#pragma once

#include "net/link.h"
#include "net/meet_messages.h"

#include <cstdint>
#include <string>
#include <vector>

const int default_port = 7007;
// A connection ENet has not made within this long: no game answered.
const uint32_t connect_timeout_ms = 3000;
// ENet's own bound on a connected peer's silence, past the game's
// (silence_lost_ms): the game decides when a match is lost.
const uint32_t connected_timeout_ms = silence_lost_ms + 5000;

// Starts waiting for a guest, or starts joining a host; false with a line for
// the player in problem when that cannot even begin.
bool host_on(int port, std::string &problem);
bool join_host(const std::string &host, int port, std::string &problem);

// The machine's IPv4 addresses a guest might reach, for the host's screen.
std::vector<std::string> local_addresses();

// Meeting by code (docs/meeting.md): the meeting server is spoken to from the
// connection's own ENet socket, so that it sees the port ENet's datagrams go
// out from. Its datagrams that start with the meeting marker are read here
// and never reach ENet; the rest from its address are relayed ENet datagrams.

// The server's address from HOST[:PORT]; false with problem when no such host.
bool find_meet_server(const std::string &name, int port, MeetAddress &server,
                      std::string &problem);
// From now on (until the connection closes) this is the meeting server.
void use_meet_server(const MeetAddress &server);
void send_meet_request(const MeetRequest &request);
// A relayed match: every datagram of ours carries tag, the one the server gave
// us, in ENet's checksum field, and every one ENet reads must carry it too (the
// server writes each member's own into what it relays). nullptr: none again.
void use_relay_tag(const uint8_t *tag);
// The server's replies, oldest first, as its reader took them.
bool next_meet_reply(MeetReply &reply);
// This machine's address on its own network and the connection's port, for
// the other side to try; none when there is no such address.
MeetAddress own_lan_address();
// A guest that meets a host by code: a connection with room for a few tries
// at once and none made yet; then each try. The first to connect is kept and
// the others dropped.
bool join_by_meeting(std::string &problem);
bool try_host_at(const MeetAddress &address);
// The host's short-lived datagrams to where its guest is, which open this
// side's router for the guest's and die on the way.
void send_low_ttl_probes(const MeetAddress *to, int count);
// Datagrams of other kinds on the connection's socket (the DHT's): taker is
// asked first about every datagram, and one it takes never reaches ENet.
typedef bool (*DatagramTaker)(const uint8_t *data, size_t size, const MeetAddress &from);
void take_datagrams_first(DatagramTaker taker);
// A datagram of such a kind sent from the connection's socket; false when
// there is no socket or it was not sent.
bool send_datagram(const MeetAddress &to, const uint8_t *data, size_t size);
// The port the connection's socket is bound to; 0 when none.
uint16_t connection_port();
// Where the other player is, once connected; none before.
MeetAddress peer_meet_address();

// Sends what waits and takes the next thing that came, without waiting:
// called until it gives None, every frame.
LinkEvent next_link_event(Message &message);

// Reliable for what must arrive (the greetings, a checksum, a pause, the
// leaving); the inputs go unreliable, each message carrying all the sender's
// inputs the other has not yet acknowledged, so a lost one costs nothing.
void send_message(const Message &message, bool reliable);

// Lets go of the other side at once, ENet's goodbye sent once and nothing
// waited for: the host's guest that never greeted (the host waits for
// another), or a link lost.
void drop_peer();

// Once a match runs: the session's token (from the greeting), which a guest
// that comes back on a new connection presents. The host then takes back,
// from any address, one connection at a time that presents it within 3 s
// of connecting, and drops any other; the old connection is let go.
void start_returns(const uint8_t *token);
// The guest's side: a new connection to where the host was reached (its
// address, or the relay), which on connecting presents the token and is the
// link from then on (LinkEvent::Returned). False while one is still trying.
bool try_return();

// The connection as the session and the greeting use it.
Link connection_link();

// Says goodbye (after what waits to be sent) and lets the connection go.
void close_link();

struct LinkFigures {
    uint32_t round_trip_ms;
    uint64_t dropped;       // datagrams the filter or the message reader refused
    uint64_t failed_calls;  // ENet service calls that failed, and were read past
    uint64_t returns;       // connections taken back in the match
    uint64_t host_moves;    // the guest's: the host heard from a new address
    MeetAddress host_heard_at;
};
LinkFigures link_figures();
