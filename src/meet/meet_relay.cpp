#include "meet/meet_relay.h"

#include "meet/meet_replies.h"
#include "meet/meet_tables.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// No game's datagram is longer than ENet's MTU (longest_relayed, 1,400).
const size_t longest_relay_room = 2048;

uint32_t drawn_tag(MeetServer &s)
{
    for (;;) {
        uint32_t tag;
        s.random(reinterpret_cast<uint8_t *>(&tag), sizeof tag);
        if (tag != 0 && s.session_of_tag.find(tag) == s.session_of_tag.end())
            return tag;
    }
}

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

}  // namespace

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

// A datagram that is no meeting message: a session's, to its other member,
// or nobody's.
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
