#include "meet/meet_replies.h"

#include <cstring>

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
