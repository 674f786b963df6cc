#include "meet/meet_server.h"

#include "meet/join_tries.h"
#include "meet/meet_relay.h"
#include "meet/meet_replies.h"
#include "meet/meet_tables.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void on_register(MeetServer &s, const MeetAddress &from, const MeetRequest &m, uint64_t now_ms)
{
    const uint64_t key = packed_address(from);
    auto found = s.registrations.find(key);
    if (found == s.registrations.end()) {
        if (s.registrations.size() >= s.limits.codes) {
            refuse(s, from, MeetRefused::Full, MeetAsk::Register);
            return;
        }
        if (count_of(s.codes_of_ip, from.ip) >= s.limits.codes_per_ip ||
            count_of(s.codes_of_net, net_of(from.ip)) >= s.limits.codes_per_net) {
            refuse(s, from, MeetRefused::Full, MeetAsk::Register);
            return;
        }
        std::string code;
        do
            code = drawn_code(s);
        while (s.code_holders.count(code));
        Registration r = {code, from, m.lan, 0};
        found = s.registrations.emplace(key, r).first;
        s.code_holders.emplace(code, key);
        count_up(s.codes_of_ip, from.ip);
        count_up(s.codes_of_net, net_of(from.ip));
    }
    found->second.lan = m.lan;
    found->second.expires_ms = now_ms + s.limits.code_lifetime_s * 1000ull;
    MeetReply r = told(s, MeetTell::Registered, from, now_ms);
    std::memcpy(r.code, found->second.code.c_str(), meet_code_length + 1);
    r.lifetime_s = s.limits.code_lifetime_s;
    r.seen = from;
    send_reply(s, MeetPort::Meeting, from, r);
}

void on_join(MeetServer &s, const MeetAddress &from, const MeetRequest &m, uint64_t now_ms)
{
    const std::string code = m.code;
    // The same guest asking again for the same code: what it was told, again.
    if (Session *session = session_of(s, from)) {
        if (session->guest == from && session->code == code) {
            if (session->state != SessionState::AwaitingHost)
                introduce(s, *session, MeetRole::Guest, now_ms);
            return;
        }
        drop_session(s, session->id);
    }
    if (!may_try_a_code(s, from.ip, now_ms)) {
        refuse(s, from, MeetRefused::TooManyTries, MeetAsk::Join);
        return;
    }
    auto holder = s.code_holders.find(code);
    if (holder == s.code_holders.end()) {
        refuse(s, from, MeetRefused::NoSuchCode, MeetAsk::Join);
        return;
    }
    const Registration &host = s.registrations.at(holder->second);
    if (host.host == from) {
        refuse(s, from, MeetRefused::Busy, MeetAsk::Join);
        return;
    }
    // A host meets one guest at a time; one whose relay still carries a match
    // keeps it. Any other meeting of the host's gives way to the new guest.
    if (Session *other = session_of(s, host.host)) {
        if (other->state == SessionState::Relaying &&
            now_ms - other->last_relayed_ms < s.limits.relay_idle_ms) {
            refuse(s, from, MeetRefused::Busy, MeetAsk::Join);
            return;
        }
        drop_session(s, other->id);
    }
    if (s.sessions.size() >= s.limits.sessions) {
        refuse(s, from, MeetRefused::Full, MeetAsk::Join);
        return;
    }
    Session session = {};
    session.id = drawn_session_id(s);
    session.code = code;
    session.host = host.host;
    session.host_lan = host.lan;
    session.guest = from;
    session.guest_lan = m.lan;
    session.state = SessionState::AwaitingHost;
    session.started_ms = now_ms;
    session.next_introduce_ms = now_ms + s.limits.introduce_again_ms;
    s.sessions.emplace(session.id, session);
    s.session_of[packed_address(session.host)] = session.id;
    s.session_of[packed_address(session.guest)] = session.id;
    // The host first: its probes open its router before the guest connects.
    introduce(s, session, MeetRole::Host, now_ms);
}

void on_ready(MeetServer &s, const MeetAddress &from, const MeetRequest &m, uint64_t now_ms)
{
    Session *session = session_of(s, from);
    if (!session || session->id != m.session || !(session->host == from)) {
        refuse(s, from, MeetRefused::NoSession, MeetAsk::Ready);
        return;
    }
    if (session->state != SessionState::AwaitingHost)
        return;  // a Ready sent again
    session->state = SessionState::Introduced;
    session->introduced_ms = now_ms;
    introduce(s, *session, MeetRole::Guest, now_ms);
}

}  // namespace

uint64_t packed_address(const MeetAddress &a)
{
    return static_cast<uint64_t>(a.ip) << 16 | a.port;
}

void start_meet_server(MeetServer &server, const MeetLimits &limits, MeetRandom random,
                       MeetSink send)
{
    server = MeetServer();
    server.limits = limits;
    server.random = random;
    server.send = send;
    uint8_t key[16];
    random(key, sizeof key);
    server.key.k0 = token_number(key);
    server.key.k1 = token_number(key + 8);
    // Room for every code and session up front: the tables never grow while it runs.
    server.registrations.reserve(limits.codes);
    server.code_holders.reserve(limits.codes);
    server.sessions.reserve(limits.sessions);
    server.session_of.reserve(2 * limits.sessions);
    server.join_tries.reserve(limits.tracked_ips);
    server.join_table.reserve(limits.tracked_ips);
    server.newest_try = server.oldest_try = no_entry;
    server.session_of_tag.reserve(2 * limits.relays);
}

void meet_datagram(MeetServer &s, uint64_t now_ms, MeetPort port, const MeetAddress &from,
                   const uint8_t *data, size_t size)
{
    s.figures.received++;
    s.figures.received_bytes += size;
    if (from.ip == 0 || from.port == 0) {
        s.figures.dropped++;
        return;
    }
    if (port == MeetPort::Meeting && !starts_as_meeting(data, size)) {
        relay(s, from, data, size, now_ms);
        return;
    }
    MeetAsk about;
    if (is_other_meet_version(data, size, about)) {
        MeetReply r = reply_of(MeetTell::Refusal);
        r.refused = MeetRefused::OtherVersion;
        r.about = about;
        s.figures.refused++;
        answer_unproven(s, port, from, r, size);
        return;
    }
    MeetRequest m;
    if (!decode_meet_request(data, size, m)) {
        s.figures.dropped++;
        return;
    }
    if (m.kind == MeetAsk::Probe) {
        MeetReply r = reply_of(MeetTell::Seen);
        std::memcpy(r.nonce, m.nonce, meet_nonce_size);
        r.seen = from;
        answer_unproven(s, port, from, r, size);
        return;
    }
    // The probe port answers probes only.
    if (port != MeetPort::Meeting) {
        s.figures.dropped++;
        return;
    }
    if (!token_holds(s.key, from, token_number(m.token), now_ms)) {
        s.figures.challenged++;
        MeetReply r = reply_of(MeetTell::Challenge);
        put_token(r.token, token_for(s.key, from, now_ms));
        answer_unproven(s, port, from, r, size);
        return;
    }
    // A member that moved, showing a token from its new address, is proven there.
    if (Session *session = session_of(s, from)) {
        if (session->host == from)
            session->host_unproven = false;
        if (session->guest == from)
            session->guest_unproven = false;
    }
    switch (m.kind) {
    case MeetAsk::Register:
        on_register(s, from, m, now_ms);
        break;
    case MeetAsk::Release:
        // A relay carrying a match outlives it, and ends once idle.
        if (Session *session = session_of(s, from))
            if (session->state != SessionState::Relaying)
                drop_session(s, session->id);
        drop_registration(s, packed_address(from));
        break;
    case MeetAsk::Join:
        on_join(s, from, m, now_ms);
        break;
    case MeetAsk::Ready:
        on_ready(s, from, m, now_ms);
        break;
    case MeetAsk::Relay:
        on_relay(s, from, m, now_ms);
        break;
    case MeetAsk::Probe:
        break;
    }
}

void meet_tick(MeetServer &s, uint64_t now_ms)
{
    std::vector<uint32_t> ended;
    for (auto &entry : s.sessions) {
        Session &session = entry.second;
        switch (session.state) {
        case SessionState::AwaitingHost:
            if (now_ms - session.started_ms >= s.limits.host_answer_ms) {
                refuse(s, session.guest, MeetRefused::HostSilent, MeetAsk::Join);
                ended.push_back(session.id);
            } else if (now_ms >= session.next_introduce_ms) {
                introduce(s, session, MeetRole::Host, now_ms);
                session.next_introduce_ms = now_ms + s.limits.introduce_again_ms;
            }
            break;
        case SessionState::Introduced:
            if (now_ms - session.introduced_ms >= s.limits.punch_time_ms)
                ended.push_back(session.id);
            break;
        case SessionState::Relaying:
            // Either member silent past the bound: the game has given up.
            if (now_ms - session.last_relayed_ms >= s.limits.relay_idle_ms ||
                now_ms - session.host_heard_ms >= s.limits.relay_idle_ms ||
                now_ms - session.guest_heard_ms >= s.limits.relay_idle_ms) {
                ended.push_back(session.id);
                break;
            }
            if (now_ms >= session.window_ends_ms) {
                if (!relay_carried(s, session, now_ms)) {
                    s.figures.relays_unused++;
                    ended.push_back(session.id);
                    break;
                }
                session.host_bytes = session.guest_bytes = 0;
                session.host_silent_ms = session.guest_silent_ms = 0;
                session.window_started_ms = now_ms;
                session.window_ends_ms = now_ms + s.limits.relay_window_ms;
            }
            // A member not yet sending with its tag may have missed it.
            if (now_ms >= session.next_ready_ms && !(session.host_tagged && session.guest_tagged)) {
                if (!session.host_tagged)
                    tell_relay_ready(s, session, session.host, now_ms);
                if (!session.guest_tagged)
                    tell_relay_ready(s, session, session.guest, now_ms);
                session.next_ready_ms = now_ms + s.limits.relay_ready_again_ms;
            }
            break;
        }
    }
    for (uint32_t id : ended)
        drop_session(s, id);
    std::vector<uint64_t> expired;
    for (const auto &entry : s.registrations)
        if (now_ms >= entry.second.expires_ms)
            expired.push_back(entry.first);
    for (uint64_t host : expired)
        drop_registration(s, host);
}
