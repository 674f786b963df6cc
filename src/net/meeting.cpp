#include "net/meeting.h"

#include "net/connection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A request not answered is sent again this often.
const uint32_t ask_every_ms = 500;
// A server that refused a code (full) is asked again after a wait that
// doubles with each refusal, from the first to the last: a few times a minute.
const uint32_t first_refused_wait_ms = 5000;
const uint32_t last_refused_wait_ms = 20000;

// Once the server has answered, how long a join may take to be told of its
// host: the server gives the host 2 s to answer before it says it is silent.
const uint32_t introduction_bound_ms = 4000;

bool due(uint32_t now_ms, uint32_t at_ms)
{
    return static_cast<int32_t>(now_ms - at_ms) >= 0;
}

bool is_none(const MeetAddress &a)
{
    return a.ip == 0 && a.port == 0;
}

MeetRequest request_of(MeetAsk kind, const uint8_t *token)
{
    MeetRequest r = {};
    r.kind = kind;
    std::memcpy(r.token, token, meet_token_size);
    return r;
}

void ask_register(HostMeeting &m, uint32_t now_ms)
{
    MeetRequest r = request_of(MeetAsk::Register, m.token);
    r.lan = own_lan_address();
    send_meet_request(r);
    m.next_ask_ms = now_ms + ask_every_ms;
}

void ask_join(GuestMeeting &m, uint32_t now_ms)
{
    MeetRequest r = request_of(MeetAsk::Join, m.token);
    std::snprintf(r.code, sizeof r.code, "%s", m.code.c_str());
    r.lan = own_lan_address();
    send_meet_request(r);
    m.next_ask_ms = now_ms + ask_every_ms;
}

void ask_relay(GuestMeeting &m, uint32_t now_ms)
{
    MeetRequest r = request_of(MeetAsk::Relay, m.token);
    r.session = m.session;
    send_meet_request(r);
    m.next_ask_ms = now_ms + ask_every_ms;
}

std::string refusal_line(MeetRefused why, const std::string &code)
{
    switch (why) {
    case MeetRefused::OtherVersion:
        return "The meeting server speaks another version of Bolvex's meeting.";
    case MeetRefused::NoSuchCode:
        return "No game is hosted with the code " + shown_meet_code(code) +
               " (mistyped, or its host stopped).";
    case MeetRefused::HostSilent:
        return "The host of " + shown_meet_code(code) + " did not answer.";
    case MeetRefused::Busy:
        return "The host of " + shown_meet_code(code) + " is meeting another player.";
    case MeetRefused::Full:
        return "The meeting server is full: try again later.";
    case MeetRefused::TooManyTries:
        return "Too many codes tried: wait a little and try again.";
    case MeetRefused::NoSession:
        return "The meeting server lost the meeting.";
    }
    return "The meeting server refused.";
}

void fail(GuestMeeting &m, const std::string &problem, uint32_t now_ms)
{
    m.stage = GuestMeetStage::Failed;
    m.stage_ms = now_ms;
    m.problem = problem;
}

void stage(GuestMeeting &m, GuestMeetStage s, uint32_t now_ms)
{
    m.stage = s;
    m.stage_ms = now_ms;
}

}  // namespace

const char *meet_way_name(MeetWay way)
{
    switch (way) {
    case MeetWay::None:
        return "";
    case MeetWay::Direct:
        return "the meeting server";
    case MeetWay::Lan:
        return "the same network";
    case MeetWay::Relay:
        return "the meeting server's relay";
    case MeetWay::Internet:
        return "the internet";
    case MeetWay::SameNetwork:
        return "the same network";
    }
    return "";
}

std::string meet_address_text(const MeetAddress &a)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 0xff,
                  (a.ip >> 8) & 0xff, a.ip & 0xff, static_cast<unsigned>(a.port));
    return text;
}

void start_host_meeting(HostMeeting &m, const MeetAddress &server, uint32_t now_ms)
{
    m = HostMeeting();
    m.on = true;
    m.server = server;
    m.started_ms = now_ms;
    use_meet_server(server);
    ask_register(m, now_ms);
}

bool host_meeting_goes_on(HostMeeting &m, uint32_t now_ms)
{
    if (!m.on)
        return false;
    bool changed = false;
    MeetReply reply;
    while (next_meet_reply(reply)) {
        switch (reply.kind) {
        case MeetTell::Challenge:
            std::memcpy(m.token, reply.token, meet_token_size);
            ask_register(m, now_ms);
            break;
        case MeetTell::Registered:
            std::memcpy(m.token, reply.token, meet_token_size);
            changed = changed || m.code != reply.code || m.silent || m.refused;
            m.code = reply.code;
            m.silent = false;
            m.refused = false;
            m.refused_wait_ms = 0;
            m.lifetime_ms = reply.lifetime_s * 1000u;
            m.next_ask_ms = now_ms + m.lifetime_ms / 3;
            break;
        case MeetTell::Introduce: {
            if (reply.role != MeetRole::Host || m.code.empty())
                break;
            std::memcpy(m.token, reply.token, meet_token_size);
            // A new guest: no relayed match's tag until the relay says so.
            if (reply.session != m.session)
                use_relay_tag(nullptr);
            m.session = reply.session;
            m.guest_public = reply.other_public;
            m.guest_lan = reply.other_lan;
            MeetRequest ready = request_of(MeetAsk::Ready, m.token);
            ready.session = m.session;
            send_meet_request(ready);
            // Only tried: whatever comes from there still has to greet.
            const MeetAddress to[2] = {m.guest_public, m.guest_lan};
            send_low_ttl_probes(to, 2);
            break;
        }
        case MeetTell::RelayReady:
            // The guest asked for the relay: its datagrams come tagged.
            if (reply.session != m.session || m.session == 0)
                break;
            std::memcpy(m.token, reply.token, meet_token_size);
            use_relay_tag(reply.tag);
            break;
        case MeetTell::Refusal:
            if (reply.about == MeetAsk::Register) {
                changed = changed || !m.refused || m.why != reply.refused;
                m.refused = true;
                m.why = reply.refused;
                m.refused_wait_ms = m.refused_wait_ms == 0
                                        ? first_refused_wait_ms
                                        : std::min(2 * m.refused_wait_ms, last_refused_wait_ms);
                m.next_ask_ms = now_ms + m.refused_wait_ms;
            }
            break;
        case MeetTell::Seen:
            break;
        }
    }
    if (m.code.empty() && !m.silent && !m.refused && due(now_ms, m.started_ms + meet_bound_ms)) {
        m.silent = true;
        changed = true;
    }
    // Until registered, asked again often (a lost datagram); then refreshed;
    // once refused, after the refusal's wait.
    if (due(now_ms, m.next_ask_ms))
        ask_register(m, now_ms);
    return changed;
}

void end_host_meeting(HostMeeting &m)
{
    if (m.on && !m.code.empty())
        send_meet_request(request_of(MeetAsk::Release, m.token));
    m.on = false;
}

MeetWay host_meeting_way(const HostMeeting &m, const MeetAddress &peer)
{
    if (!m.on || m.session == 0)
        return MeetWay::None;
    if (peer == m.server)
        return MeetWay::Relay;
    if (!is_none(m.guest_lan) && peer == m.guest_lan && !(peer == m.guest_public))
        return MeetWay::Lan;
    return MeetWay::Direct;
}

void start_guest_meeting(GuestMeeting &m, const MeetAddress &server, const std::string &code,
                         uint32_t now_ms)
{
    m = GuestMeeting();
    m.server = server;
    m.code = code;
    stage(m, GuestMeetStage::Asking, now_ms);
    use_meet_server(server);
    ask_join(m, now_ms);
}

bool guest_meeting_goes_on(GuestMeeting &m, uint32_t now_ms)
{
    const GuestMeetStage was = m.stage;
    MeetReply reply;
    while (m.stage != GuestMeetStage::Failed && next_meet_reply(reply)) {
        m.answered = true;
        switch (reply.kind) {
        case MeetTell::Challenge:
            std::memcpy(m.token, reply.token, meet_token_size);
            if (m.stage == GuestMeetStage::Asking)
                ask_join(m, now_ms);
            else if (m.stage == GuestMeetStage::AskingRelay)
                ask_relay(m, now_ms);
            break;
        case MeetTell::Introduce:
            if (m.stage != GuestMeetStage::Asking || reply.role != MeetRole::Guest)
                break;
            std::memcpy(m.token, reply.token, meet_token_size);
            m.session = reply.session;
            m.host_public = reply.other_public;
            m.host_lan = reply.other_lan;
            m.connect_at_ms = now_ms + reply.wait_ms;
            stage(m, GuestMeetStage::Waiting, now_ms);
            break;
        case MeetTell::RelayReady:
            if (m.stage != GuestMeetStage::AskingRelay || reply.session != m.session)
                break;
            std::memcpy(m.token, reply.token, meet_token_size);
            use_relay_tag(reply.tag);
            stage(m, GuestMeetStage::TryingRelay, now_ms);
            if (!try_host_at(m.server))
                fail(m, "The meeting server's relay could not be tried.", now_ms);
            break;
        case MeetTell::Refusal:
            if (m.stage == GuestMeetStage::Asking && reply.about == MeetAsk::Join)
                fail(m, refusal_line(reply.refused, m.code), now_ms);
            else if (m.stage == GuestMeetStage::AskingRelay && reply.about == MeetAsk::Relay)
                fail(m, "The host could not be reached, and " +
                            std::string(reply.refused == MeetRefused::Full
                                            ? "the meeting server's relay is full."
                                            : "the meeting server would not relay."),
                     now_ms);
            break;
        case MeetTell::Registered:
        case MeetTell::Seen:
            break;
        }
    }
    const std::string server = meet_address_text(m.server);
    switch (m.stage) {
    case GuestMeetStage::Asking:
        if (!m.answered && due(now_ms, m.stage_ms + meet_bound_ms))
            fail(m, "The meeting server at " + server + " did not answer.", now_ms);
        else if (due(now_ms, m.stage_ms + introduction_bound_ms))
            fail(m, "The meeting server at " + server + " stopped answering.", now_ms);
        else if (due(now_ms, m.next_ask_ms))
            ask_join(m, now_ms);
        break;
    case GuestMeetStage::Waiting:
        if (due(now_ms, m.connect_at_ms)) {
            // Each address is only tried: the greeting decides who plays.
            bool tried = try_host_at(m.host_public);
            if (!is_none(m.host_lan) && !(m.host_lan == m.host_public))
                tried = try_host_at(m.host_lan) || tried;
            if (tried)
                stage(m, GuestMeetStage::Trying, now_ms);
            else
                fail(m, "The host's addresses could not be tried.", now_ms);
        }
        break;
    case GuestMeetStage::Trying:
        if (due(now_ms, m.stage_ms + meet_bound_ms)) {
            stage(m, GuestMeetStage::AskingRelay, now_ms);
            ask_relay(m, now_ms);
        }
        break;
    case GuestMeetStage::AskingRelay:
        if (due(now_ms, m.stage_ms + meet_bound_ms))
            fail(m, "The host could not be reached, and the meeting server did not relay.",
                 now_ms);
        else if (due(now_ms, m.next_ask_ms))
            ask_relay(m, now_ms);
        break;
    case GuestMeetStage::TryingRelay:
        if (due(now_ms, m.stage_ms + meet_bound_ms))
            fail(m, "The host could not be reached, not even through the meeting server.",
                 now_ms);
        break;
    case GuestMeetStage::Failed:
        break;
    }
    return m.stage != was;
}

MeetWay guest_meeting_way(const GuestMeeting &m, const MeetAddress &peer)
{
    if (peer == m.server)
        return MeetWay::Relay;
    if (!is_none(m.host_lan) && peer == m.host_lan && !(peer == m.host_public))
        return MeetWay::Lan;
    return MeetWay::Direct;
}
