// The first words of a network match: the guest says who it is, the host
// answers with the match's seed and the session's token, or turns it away. Both must be the same game
// (version and protocol); a peer that never greets, or a host that never
// answers, is given up after greeting_deadline_ms.
#pragma once

#include "net/link.h"

#include <cstdint>
#include <string>

const uint32_t greeting_deadline_ms = 3000;

Message hello_message();
bool same_game(const Message &message);

// The host's side, fed each link event and looked at between them.
struct HostGreeting {
    bool knocked;  // ENet let someone in, who has yet to greet
    uint32_t knocked_at_ms;
    uint8_t token[session_token_size];  // the session's, once Joined
};

enum class HostHeard {
    Nothing,
    Joined,        // a guest of this game: the seed is sent and kept
    OtherVersion,  // a guest of another version, turned away; its version in other_version
    LetGo,         // a peer that never greeted, let go
};

HostHeard host_hears(HostGreeting &greeting, const Link &link, LinkEvent event,
                     const Message &message, uint32_t now_ms, uint32_t &seed,
                     std::string &other_version);
HostHeard host_waits(HostGreeting &greeting, const Link &link, uint32_t now_ms);

// The guest's side.
struct GuestGreeting {
    bool greeted;
    uint32_t greeted_at_ms;
    uint8_t token[session_token_size];  // the session's, from the Welcome
};

enum class GuestHeard {
    Nothing,
    Joined,        // the host's seed came
    OtherVersion,  // the host plays another version; its version in other_version, if it said
    NoGame,        // nothing of ours answered
};

GuestHeard guest_hears(GuestGreeting &greeting, const Link &link, LinkEvent event,
                       const Message &message, uint32_t now_ms, uint32_t &seed,
                       std::string &other_version);
GuestHeard guest_waits(const GuestGreeting &greeting, uint32_t now_ms);
