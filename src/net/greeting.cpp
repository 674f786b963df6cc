#include "net/greeting.h"

#include "bolvex_version.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

Message greeting(MessageKind kind)
{
    Message m = {};
    m.kind = kind;
    std::snprintf(m.version, sizeof m.version, "%s", BOLVEX_VERSION);
    m.protocol = protocol_version;
    return m;
}

uint32_t new_seed()
{
    return static_cast<uint32_t>(std::random_device{}()) ^
           static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// 128 bits from the system's source of randomness (on Windows, rand_s);
// the match's own random numbers are left alone.
void new_token(uint8_t *token)
{
    std::random_device source;
    for (size_t i = 0; i < session_token_size; i += 4) {
        const uint32_t bits = source();
        for (size_t b = 0; b < 4; b++)
            token[i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

}  // namespace

Message hello_message()
{
    return greeting(MessageKind::Hello);
}

bool same_game(const Message &m)
{
    return m.protocol == protocol_version && std::strcmp(m.version, BOLVEX_VERSION) == 0;
}

HostHeard host_hears(HostGreeting &g, const Link &link, LinkEvent event, const Message &m,
                     uint32_t now_ms, uint32_t &seed, std::string &other_version)
{
    if (event == LinkEvent::Connected) {
        g.knocked = true;
        g.knocked_at_ms = now_ms;
        return HostHeard::Nothing;
    }
    if (event == LinkEvent::Closed) {
        g.knocked = false;
        return HostHeard::Nothing;
    }
    if (event != LinkEvent::Message || m.kind != MessageKind::Hello)
        return HostHeard::Nothing;
    if (!same_game(m)) {
        Message no = {};
        no.kind = MessageKind::Refusal;
        no.refused = Refused::OtherVersion;
        link.send(link.state, no, true);
        other_version = m.version;
        return HostHeard::OtherVersion;
    }
    seed = new_seed();
    new_token(g.token);
    Message yes = greeting(MessageKind::Welcome);
    yes.seed = seed;
    std::memcpy(yes.token, g.token, session_token_size);
    link.send(link.state, yes, true);
    return HostHeard::Joined;
}

HostHeard host_waits(HostGreeting &g, const Link &link, uint32_t now_ms)
{
    if (!g.knocked || now_ms - g.knocked_at_ms <= greeting_deadline_ms)
        return HostHeard::Nothing;
    link.drop_peer(link.state);
    g.knocked = false;
    return HostHeard::LetGo;
}

GuestHeard guest_hears(GuestGreeting &g, const Link &link, LinkEvent event, const Message &m,
                       uint32_t now_ms, uint32_t &seed, std::string &other_version)
{
    if (event == LinkEvent::Connected) {
        link.send(link.state, hello_message(), true);
        g.greeted = true;
        g.greeted_at_ms = now_ms;
        return GuestHeard::Nothing;
    }
    if (event == LinkEvent::Closed)
        return GuestHeard::NoGame;
    if (event != LinkEvent::Message)
        return GuestHeard::Nothing;
    if (m.kind == MessageKind::Refusal) {
        other_version.clear();
        return GuestHeard::OtherVersion;
    }
    if (m.kind != MessageKind::Welcome)
        return GuestHeard::Nothing;
    if (!same_game(m)) {
        other_version = m.version;
        return GuestHeard::OtherVersion;
    }
    seed = m.seed;
    std::memcpy(g.token, m.token, session_token_size);
    return GuestHeard::Joined;
}

GuestHeard guest_waits(const GuestGreeting &g, uint32_t now_ms)
{
    // Something at that port speaks ENet, but is no game of ours.
    return g.greeted && now_ms - g.greeted_at_ms > greeting_deadline_ms ? GuestHeard::NoGame
                                                                         : GuestHeard::Nothing;
}
