#include "meet/meet_server.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const uint32_t no_entry = UINT32_MAX;
// No game's datagram is longer than ENet's MTU (longest_relayed, 1,400).
const size_t longest_relay_room = 2048;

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

uint64_t token_number(const uint8_t *bytes)
{
    uint64_t v = 0;
    for (size_t i = 0; i < meet_token_size; i++)
        v = v << 8 | bytes[i];
    return v;
}

void put_token(uint8_t *bytes, uint64_t token)
{
    for (size_t i = 0; i < meet_token_size; i++)
        bytes[i] = static_cast<uint8_t>(token >> (8 * (meet_token_size - 1 - i)));
}

void count_sent(MeetServer &s, size_t size)
{
    s.figures.sent++;
    s.figures.sent_bytes += size;
}

void send_reply(MeetServer &s, MeetPort port, const MeetAddress &to, const MeetReply &reply)
{
    uint8_t bytes[max_meet_message_size];
    const size_t size = encode_meet_reply(reply, bytes, sizeof bytes);
    if (size == 0)
        return;
    count_sent(s, size);
    s.send(port, to, bytes, size);
}

// An answer to an address that has not shown it is the sender: never more
// bytes than came, so that nobody can aim the server at someone else.
void answer_unproven(MeetServer &s, MeetPort port, const MeetAddress &to, const MeetReply &reply,
                     size_t received)
{
    if (meet_reply_size(reply.kind) <= received)
        send_reply(s, port, to, reply);
}

MeetReply reply_of(MeetTell kind)
{
    MeetReply r = {};
    r.kind = kind;
    r.version = meet_protocol_version;
    return r;
}

// A reply to a proven address, carrying the token it should send from now on.
MeetReply told(MeetServer &s, MeetTell kind, const MeetAddress &to, uint64_t now_ms)
{
    MeetReply r = reply_of(kind);
    put_token(r.token, token_for(s.key, to, now_ms));
    return r;
}

void refuse(MeetServer &s, const MeetAddress &to, MeetRefused why, MeetAsk about)
{
    MeetReply r = reply_of(MeetTell::Refusal);
    r.refused = why;
    r.about = about;
    s.figures.refused++;
    send_reply(s, MeetPort::Meeting, to, r);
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

void introduce(MeetServer &s, const Session &session, MeetRole role, uint64_t now_ms)
{
    const bool to_host = role == MeetRole::Host;
    const MeetAddress &to = to_host ? session.host : session.guest;
    MeetReply r = told(s, MeetTell::Introduce, to, now_ms);
    r.session = session.id;
    r.role = role;
    // The host sends its probes at once; the guest connects once they are out.
    r.wait_ms = to_host ? 0 : s.limits.guest_wait_ms;
    r.other_public = to_host ? session.guest : session.host;
    r.other_lan = to_host ? session.guest_lan : session.host_lan;
    send_reply(s, MeetPort::Meeting, to, r);
}

// Each member is told its own tag, over its own path only.
void tell_relay_ready(MeetServer &s, const Session &session, const MeetAddress &to, uint64_t now_ms)
{
    MeetReply r = told(s, MeetTell::RelayReady, to, now_ms);
    r.session = session.id;
    const uint32_t tag = to == session.host ? session.host_tag : session.guest_tag;
    std::memcpy(r.tag, &tag, meet_tag_size);
    send_reply(s, MeetPort::Meeting, to, r);
}

uint32_t drawn_tag(MeetServer &s)
{
    for (;;) {
        uint32_t tag;
        s.random(reinterpret_cast<uint8_t *>(&tag), sizeof tag);
        if (tag != 0 && s.session_of_tag.find(tag) == s.session_of_tag.end())
            return tag;
    }
}

// The table of addresses whose joins are counted: an entry to the newest end.
void unlink_try(MeetServer &s, uint32_t at)
{
    JoinTries &e = s.join_table[at];
    (e.newer == no_entry ? s.newest_try : s.join_table[e.newer].older) = e.older;
    (e.older == no_entry ? s.oldest_try : s.join_table[e.older].newer) = e.newer;
}

void link_newest_try(MeetServer &s, uint32_t at)
{
    JoinTries &e = s.join_table[at];
    e.newer = no_entry;
    e.older = s.newest_try;
    if (s.newest_try != no_entry)
        s.join_table[s.newest_try].newer = at;
    s.newest_try = at;
    if (s.oldest_try == no_entry)
        s.oldest_try = at;
}

// An address may try so many codes at once, and one more every while: a
// guesser's tries, out of the 887,503,681 codes there are, come to nothing.
// A table full of guessers makes room: the least recently seen address is
// forgotten (and gets its tries back), never a new one refused.
bool may_try_a_code(MeetServer &s, uint32_t ip, uint64_t now_ms)
{
    if (s.limits.tracked_ips == 0)
        return true;
    uint32_t at;
    auto found = s.join_tries.find(ip);
    if (found != s.join_tries.end()) {
        at = found->second;
        unlink_try(s, at);
    } else {
        if (s.join_table.size() < s.limits.tracked_ips) {
            at = static_cast<uint32_t>(s.join_table.size());
            s.join_table.push_back(JoinTries{});
        } else {
            at = s.oldest_try;
            unlink_try(s, at);
            s.join_tries.erase(s.join_table[at].ip);
        }
        s.join_table[at] = JoinTries{ip, s.limits.join_tries, now_ms, no_entry, no_entry};
        s.join_tries.emplace(ip, at);
    }
    link_newest_try(s, at);
    JoinTries &tries = s.join_table[at];
    tries.left += double(now_ms - tries.at_ms) / s.limits.join_try_every_ms;
    if (tries.left > s.limits.join_tries)
        tries.left = s.limits.join_tries;
    tries.at_ms = now_ms;
    if (tries.left < 1)
        return false;
    tries.left -= 1;
    return true;
}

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

void on_relay(MeetServer &s, const MeetAddress &from, const MeetRequest &m, uint64_t now_ms)
{
    Session *session = session_of(s, from);
    if (!session || session->id != m.session || session->state == SessionState::AwaitingHost) {
        refuse(s, from, MeetRefused::NoSession, MeetAsk::Relay);
        return;
    }
    if (session->state == SessionState::Relaying) {
        tell_relay_ready(s, *session, from, now_ms);
        return;
    }
    if (!relay_has_room(s, *session)) {
        refuse(s, from, MeetRefused::Full, MeetAsk::Relay);
        return;
    }
    s.relays++;
    count_relay(s, *session, true);
    session->state = SessionState::Relaying;
    session->last_relayed_ms = now_ms;
    session->relay_allowance = s.limits.relay_bytes_per_s;
    session->allowance_ms = now_ms;
    session->host_tag = drawn_tag(s);
    s.session_of_tag[session->host_tag] = session->id;
    session->guest_tag = drawn_tag(s);
    s.session_of_tag[session->guest_tag] = session->id;
    session->window_started_ms = now_ms;
    session->window_ends_ms = now_ms + 2 * s.limits.relay_window_ms;
    session->host_bytes = session->guest_bytes = 0;
    session->host_heard_ms = session->guest_heard_ms = now_ms;
    session->host_silent_ms = session->guest_silent_ms = 0;
    session->silence_store_ms = 0;  // nothing carried yet
    session->host_tagged = session->guest_tagged = false;
    session->next_ready_ms = now_ms + s.limits.relay_ready_again_ms;
    tell_relay_ready(s, *session, session->host, now_ms);
    tell_relay_ready(s, *session, session->guest, now_ms);
}

// A datagram that is no meeting message: a session's, to its other member,
// or nobody's.
// A member seen at a new address, with its tag, after its old one fell
// silent: its router gave its flow another port. Its datagrams and the other
// member's go by the new one from now on.
void move_member(MeetServer &s, Session &session, bool is_host, const MeetAddress &to)
{
    MeetAddress &member = is_host ? session.host : session.guest;
    count_relay(s, session, false);
    auto of = s.session_of.find(packed_address(member));
    if (of != s.session_of.end() && of->second == session.id)
        s.session_of.erase(of);
    if (Session *other = session_of(s, to))
        if (other->id != session.id && other->state != SessionState::Relaying)
            drop_session(s, other->id);
    member = to;
    s.session_of[packed_address(to)] = session.id;
    count_relay(s, session, true);
    // Not sent more than it sends until it shows a token from there: the
    // tag alone must not let anyone aim the relay at a third party.
    (is_host ? session.host_unproven : session.guest_unproven) = true;
    (is_host ? session.host_credit : session.guest_credit) = 0;
    s.figures.moved++;
}

// A member's silence up to now, from when it was last heard, counted in the
// window where it lies (what lay in the window before is counted there).
void count_silence(const MeetServer &s, const Session &session, uint64_t &silent_ms,
                   uint64_t heard_ms, uint64_t now_ms)
{
    const uint64_t gap = now_ms - heard_ms;
    if (gap >= s.limits.relay_gap_ms)
        silent_ms += std::min(gap, now_ms - session.window_started_ms);
}

// At a window's end: whether the relay carried a match in it, or waited out
// a silence it had the store for. Each member sends the least bytes for the
// time it was heard; a trickle, some bytes but fewer, ends the relay.
bool relay_carried(MeetServer &s, Session &session, uint64_t now_ms)
{
    count_silence(s, session, session.host_silent_ms, session.host_heard_ms, now_ms);
    count_silence(s, session, session.guest_silent_ms, session.guest_heard_ms, now_ms);
    const uint64_t length = std::max<uint64_t>(1, now_ms - session.window_started_ms);
    const uint64_t silent[2] = {std::min(session.host_silent_ms, length),
                                std::min(session.guest_silent_ms, length)};
    const uint32_t sent[2] = {session.host_bytes, session.guest_bytes};
    for (int i = 0; i < 2; i++)
        if (uint64_t(sent[i]) * length <
            uint64_t(s.limits.relay_least_bytes) * (length - silent[i]))
            return false;
    const uint64_t waited = std::max(silent[0], silent[1]);
    if (waited == 0) {
        session.silence_store_ms =
            std::min(s.limits.relay_idle_ms, session.silence_store_ms + length);
        return true;
    }
    if (waited > session.silence_store_ms)
        return false;
    session.silence_store_ms -= waited;
    s.figures.silences_waited++;
    return true;
}

void relay(MeetServer &s, const MeetAddress &from, const uint8_t *data, size_t size,
           uint64_t now_ms)
{
    // Whose datagram it is, by its tag: from the member's own address, or from
    // a new one of that member's. Nothing else spends a session's allowance.
    const size_t tag_at = relay_tag_offset(data, size);
    uint32_t tag = 0;
    if (tag_at)
        std::memcpy(&tag, data + tag_at, meet_tag_size);
    Session *session = session_of(s, from);
    if (!session || session->state != SessionState::Relaying) {
        auto of_tag = tag ? s.session_of_tag.find(tag) : s.session_of_tag.end();
        if (of_tag == s.session_of_tag.end()) {
            s.figures.dropped++;
            return;
        }
        Session &moving = s.sessions.at(of_tag->second);
        const bool is_host = tag == moving.host_tag;
        const uint64_t heard = is_host ? moving.host_heard_ms : moving.guest_heard_ms;
        if (now_ms - heard < s.limits.member_moves_after_ms) {
            s.figures.untagged++;
            return;
        }
        move_member(s, moving, is_host, from);
        session = &moving;
    }
    const bool from_host = from == session->host;
    if (!tag_at || tag != (from_host ? session->host_tag : session->guest_tag)) {
        s.figures.untagged++;
        return;
    }
    (from_host ? session->host_tagged : session->guest_tagged) = true;
    uint64_t &heard = from_host ? session->host_heard_ms : session->guest_heard_ms;
    count_silence(s, *session, from_host ? session->host_silent_ms : session->guest_silent_ms,
                  heard, now_ms);
    heard = now_ms;
    session->relay_allowance +=
        double(now_ms - session->allowance_ms) * s.limits.relay_bytes_per_s / 1000.0;
    if (session->relay_allowance > s.limits.relay_bytes_per_s)
        session->relay_allowance = s.limits.relay_bytes_per_s;  // a second's worth at most
    session->allowance_ms = now_ms;
    if (size > s.limits.longest_relayed || size > longest_relay_room ||
        double(size) > session->relay_allowance) {
        s.figures.relay_over_bound++;
        return;
    }
    session->relay_allowance -= double(size);
    session->last_relayed_ms = now_ms;
    uint32_t &sent = from_host ? session->host_bytes : session->guest_bytes;
    sent = static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, uint64_t(sent) + size));
    if (from_host ? session->host_unproven : session->guest_unproven) {
        uint32_t &credit = from_host ? session->host_credit : session->guest_credit;
        credit = static_cast<uint32_t>(
            std::min<uint64_t>(s.limits.relay_bytes_per_s, uint64_t(credit) + size));
    }
    if (from_host ? session->guest_unproven : session->host_unproven) {
        uint32_t &credit = from_host ? session->guest_credit : session->host_credit;
        if (credit < size) {
            s.figures.held_for_unproven++;
            return;
        }
        credit -= static_cast<uint32_t>(size);
    }
    // Given on with the receiver's own tag, which its ENet checks.
    const MeetAddress &to = from_host ? session->guest : session->host;
    uint8_t out[longest_relay_room];
    std::memcpy(out, data, size);
    const uint32_t to_tag = from_host ? session->guest_tag : session->host_tag;
    std::memcpy(out + tag_at, &to_tag, meet_tag_size);
    s.figures.relayed++;
    s.figures.relayed_bytes += size;
    count_sent(s, size);
    s.send(MeetPort::Meeting, to, out, size);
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
