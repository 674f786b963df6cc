#include "meet/meet_tables.h"

uint32_t net_of(uint32_t ip)
{
    return ip >> 8;
}

// Counts by address or network: one more, or one fewer (forgotten at none).
void count_up(std::unordered_map<uint32_t, size_t> &counts, uint32_t key)
{
    counts[key]++;
}

void count_down(std::unordered_map<uint32_t, size_t> &counts, uint32_t key)
{
    auto found = counts.find(key);
    if (found != counts.end() && --found->second == 0)
        counts.erase(found);
}

size_t count_of(const std::unordered_map<uint32_t, size_t> &counts, uint32_t key)
{
    auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

std::string drawn_code(MeetServer &s)
{
    std::string code;
    while (code.size() < meet_code_length) {
        uint8_t b[8];
        s.random(b, sizeof b);
        for (uint8_t v : b) {
            // Only the bytes below the alphabet's last whole multiple: every character alike.
            if (v < 256 / meet_code_alphabet_size * meet_code_alphabet_size &&
                code.size() < meet_code_length)
                code += meet_code_alphabet[v % meet_code_alphabet_size];
        }
    }
    return code;
}

uint32_t drawn_session_id(MeetServer &s)
{
    for (;;) {
        uint8_t b[4];
        s.random(b, sizeof b);
        const uint32_t id = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
        if (id != 0 && s.sessions.find(id) == s.sessions.end())
            return id;
    }
}

void drop_registration(MeetServer &s, uint64_t host)
{
    auto found = s.registrations.find(host);
    if (found == s.registrations.end())
        return;
    s.code_holders.erase(found->second.code);
    count_down(s.codes_of_ip, found->second.host.ip);
    count_down(s.codes_of_net, net_of(found->second.host.ip));
    s.registrations.erase(found);
}

// A relay counts once for each address and each /24 among its members.
void count_relay(MeetServer &s, const Session &session, bool up)
{
    const uint32_t ips[2] = {session.host.ip, session.guest.ip};
    for (int i = 0; i < 2; i++) {
        if (i == 1 && ips[1] == ips[0])
            break;
        up ? count_up(s.relays_of_ip, ips[i]) : count_down(s.relays_of_ip, ips[i]);
    }
    for (int i = 0; i < 2; i++) {
        if (i == 1 && net_of(ips[1]) == net_of(ips[0]))
            break;
        up ? count_up(s.relays_of_net, net_of(ips[i]))
           : count_down(s.relays_of_net, net_of(ips[i]));
    }
}

bool relay_has_room(const MeetServer &s, const Session &session)
{
    if (s.relays >= s.limits.relays)
        return false;
    for (uint32_t ip : {session.host.ip, session.guest.ip})
        if (count_of(s.relays_of_ip, ip) >= s.limits.relays_per_ip ||
            count_of(s.relays_of_net, net_of(ip)) >= s.limits.relays_per_net)
            return false;
    return true;
}

void drop_session(MeetServer &s, uint32_t id)
{
    auto found = s.sessions.find(id);
    if (found == s.sessions.end())
        return;
    const Session &session = found->second;
    for (const MeetAddress &member : {session.host, session.guest}) {
        auto of = s.session_of.find(packed_address(member));
        if (of != s.session_of.end() && of->second == id)
            s.session_of.erase(of);
    }
    if (session.state == SessionState::Relaying) {
        s.relays--;
        count_relay(s, session, false);
        s.session_of_tag.erase(session.host_tag);
        s.session_of_tag.erase(session.guest_tag);
    }
    s.sessions.erase(found);
}

Session *session_of(MeetServer &s, const MeetAddress &member)
{
    auto of = s.session_of.find(packed_address(member));
    if (of == s.session_of.end())
        return nullptr;
    auto found = s.sessions.find(of->second);
    return found == s.sessions.end() ? nullptr : &found->second;
}
