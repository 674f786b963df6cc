// The connection's own state and the helpers its files share (connection.cpp,
// the datagram intercept, coming back, the meeting, the ENet host's set-up,
// the figures, the machine's addresses): one connection split by what each
// part does. Nothing outside those files includes this.
#pragma once

#include "net/connection.h"
#include "net/host_moves.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace connection_parts {

const int channels = 1;
const auto return_bound = std::chrono::seconds(3);

// connection.cpp: the host, its one peer and where its datagrams come from.
extern ENetHost *host;
extern ENetPeer *peer;
extern bool connected;
extern bool peer_known;
extern ENetAddress peer_address;
bool same_address(const ENetAddress &a, const ENetAddress &b);
ENetAddress enet_address_of(const MeetAddress &a);
MeetAddress meet_address_of(const ENetAddress &e);
void know_peer(const ENetAddress &address);

// connection_returns.cpp: coming back on a new connection.
extern bool hosting;
extern bool returns_on;
extern uint8_t session_token[session_token_size];
extern ENetPeer *newcomer;
extern std::chrono::steady_clock::time_point newcomer_since;
extern bool knocking;
extern ENetAddress knock_address;
extern uint64_t returns;
extern HostMoves host_moves;
bool same_token(const uint8_t *a, const uint8_t *b);
void take_back(ENetPeer *returned);
void let_newcomer_go();
void end_stale_knock();

// connection_meeting.cpp: the meeting server, its replies, the tries by code.
extern bool meet_known;
extern ENetAddress meet_server;
extern bool relay_tagged;
extern uint8_t relay_tag[meet_tag_size];
extern std::vector<ENetPeer *> tries;
void take_meeting_datagram(const uint8_t *data, size_t size);
void forget_meeting();

// datagram_intercept.cpp: what ENet reads, sorted before it parses it.
int ENET_CALLBACK look_at_datagram(ENetHost *h, ENetEvent *);

// enet_host_setup.cpp: ENet started, a host made, a peer set up, a service call.
int service(ENetEvent &event, uint32_t wait_ms);
bool start_enet(std::string &problem);
ENetHost *make_host(const ENetAddress *address, size_t peers = 1);
void set_timeout(ENetPeer *p, uint32_t ms);
void set_up_connected_peer(ENetPeer *p);
bool everything_acknowledged(ENetPeer *p);

// link_figures.cpp: what the link counts.
extern uint64_t dropped;
extern uint64_t failed_calls;
void start_figures();

}  // namespace connection_parts
