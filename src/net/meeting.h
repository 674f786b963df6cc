// Meeting by code through a meeting server (docs/meeting.md), over the
// connection's own socket: the host registers and keeps its code alive, and
// opens its router for its guest; the guest gives the code and tries the ways
// to the host it is told of, the server's relay last. Each side looked at
// every frame; every wait has a bound the screen tells.
#pragma once

#include "net/meet_messages.h"

#include <cstdint>
#include <string>

// How long a side waits for the server's first answer, and for a way through.
const uint32_t meet_bound_ms = 3000;

// How the two sides reached each other: straight through the meeting
// server's introduction, on the network both are on (as the server saw it,
// or as a host answered the guest's look: net/lan_finder.h), through the
// server's relay, or through the BitTorrent DHT (net/dht_join.h).
enum class MeetWay { None, Direct, Lan, Relay, Internet, SameNetwork };
const char *meet_way_name(MeetWay way);

struct HostMeeting {
    bool on;
    MeetAddress server;
    uint8_t token[meet_token_size];
    std::string code;  // as on the wire; empty until registered
    uint32_t lifetime_ms;
    uint32_t started_ms;
    uint32_t next_ask_ms;
    bool silent;               // the server has not answered within the bound
    bool refused;              // the server gave no code (yet: it is asked again)
    MeetRefused why;           // when refused
    uint32_t refused_wait_ms;  // before asking again; grows with each refusal
    uint32_t session;
    MeetAddress guest_public;
    MeetAddress guest_lan;
};

// Begins asking server for a code (the connection is hosting already).
void start_host_meeting(HostMeeting &meeting, const MeetAddress &server, uint32_t now_ms);
// Asks, refreshes and answers; true when what the screen says changed.
bool host_meeting_goes_on(HostMeeting &meeting, uint32_t now_ms);
// The code is no longer needed: the server forgets it.
void end_host_meeting(HostMeeting &meeting);
// How the guest now connected came, from its address.
MeetWay host_meeting_way(const HostMeeting &meeting, const MeetAddress &peer);

enum class GuestMeetStage { Asking, Waiting, Trying, AskingRelay, TryingRelay, Failed };

struct GuestMeeting {
    GuestMeetStage stage;
    MeetAddress server;
    std::string code;  // as on the wire
    uint8_t token[meet_token_size];
    bool answered;  // the server has said anything at all
    uint32_t stage_ms;
    uint32_t next_ask_ms;
    uint32_t connect_at_ms;
    uint32_t session;
    MeetAddress host_public;
    MeetAddress host_lan;
    std::string problem;  // when Failed: a line for the player
};

// Begins joining the host of code (the connection is a guest's by meeting).
void start_guest_meeting(GuestMeeting &meeting, const MeetAddress &server,
                         const std::string &code, uint32_t now_ms);
// Asks, waits, tries; true when the stage changed.
bool guest_meeting_goes_on(GuestMeeting &meeting, uint32_t now_ms);
MeetWay guest_meeting_way(const GuestMeeting &meeting, const MeetAddress &peer);

// An address as text, a.b.c.d:port.
std::string meet_address_text(const MeetAddress &address);
