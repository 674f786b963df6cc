#include "net/meet_messages.h"

#include "net/wire_bytes.h"

#include <cstring>

const uint8_t meet_marker[4] = {'M', 'B', 'V', 'X'};

bool operator==(const MeetAddress &a, const MeetAddress &b)
{
    return a.ip == b.ip && a.port == b.port;
}

namespace {

void write_address(WireWriter &w, const MeetAddress &a)
{
    w.be32(a.ip);
    w.be16(a.port);
}

void write_header(WireWriter &w, uint8_t version, uint8_t kind)
{
    w.bytes(meet_marker, sizeof meet_marker);
    w.byte(version);
    w.byte(kind);
}

MeetAddress read_address(WireReader &r)
{
    MeetAddress a;
    a.ip = r.be32();
    a.port = r.be16();
    return a;
}

bool is_none(const MeetAddress &a)
{
    return a.ip == 0 && a.port == 0;
}

// An address a side could be reached at: neither part zero.
bool reachable(const MeetAddress &a)
{
    return a.ip != 0 && a.port != 0;
}

bool lan_fits(const MeetAddress &a)
{
    return is_none(a) || reachable(a);
}

bool code_fits(const char *code)
{
    return is_wire_meet_code(code, strnlen(code, meet_code_length + 1));
}

bool request_fits(const MeetRequest &m)
{
    switch (m.kind) {
    case MeetAsk::Register:
        return lan_fits(m.lan);
    case MeetAsk::Release:
    case MeetAsk::Probe:
        return true;
    case MeetAsk::Join:
        return code_fits(m.code) && lan_fits(m.lan);
    case MeetAsk::Ready:
    case MeetAsk::Relay:
        return m.session != 0;
    }
    return false;
}

bool all_zero(const uint8_t *bytes, size_t size)
{
    for (size_t i = 0; i < size; i++)
        if (bytes[i] != 0)
            return false;
    return true;
}

bool refusal_fits(MeetRefused r, MeetAsk about)
{
    return r >= MeetRefused::OtherVersion && r <= MeetRefused::NoSession &&
           meet_request_size(about) != 0;
}

bool reply_fits(const MeetReply &m)
{
    // A Refusal of OtherVersion is in the server's version, whichever it is;
    // everything else in ours.
    const bool other_version =
        m.kind == MeetTell::Refusal && m.refused == MeetRefused::OtherVersion;
    if (other_version ? m.version == 0 : m.version != meet_protocol_version)
        return false;
    switch (m.kind) {
    case MeetTell::Challenge:
        return true;
    case MeetTell::Registered:
        return code_fits(m.code) && m.lifetime_s >= 1 && m.lifetime_s <= 3600 && reachable(m.seen);
    case MeetTell::Introduce:
        return m.session != 0 && (m.role == MeetRole::Host || m.role == MeetRole::Guest) &&
               m.wait_ms <= longest_meet_wait_ms && reachable(m.other_public) &&
               lan_fits(m.other_lan);
    case MeetTell::RelayReady:
        return m.session != 0 && !all_zero(m.tag, meet_tag_size);
    case MeetTell::Refusal:
        return refusal_fits(m.refused, m.about);
    case MeetTell::Seen:
        return reachable(m.seen);
    }
    return false;
}

bool has_marker(const uint8_t *data, size_t size)
{
    return data && size >= sizeof meet_marker &&
           std::memcmp(data, meet_marker, sizeof meet_marker) == 0;
}

}  // namespace

size_t meet_request_size(MeetAsk kind)
{
    const size_t h = meet_header_size, t = meet_token_size;
    switch (kind) {
    case MeetAsk::Register:
        return h + t + 6;
    case MeetAsk::Release:
        return h + t;
    case MeetAsk::Join:
        return h + t + meet_code_length + 6;
    case MeetAsk::Ready:
    case MeetAsk::Relay:
        return h + t + 4;
    case MeetAsk::Probe:
        // Padded to the size of its answer: a probe is answered unasked.
        return h + meet_nonce_size + 6;
    }
    return 0;
}

size_t meet_reply_size(MeetTell kind)
{
    const size_t h = meet_header_size, t = meet_token_size;
    switch (kind) {
    case MeetTell::Challenge:
        return h + t;
    case MeetTell::Registered:
        return h + t + meet_code_length + 2 + 6;
    case MeetTell::Introduce:
        return h + t + 4 + 1 + 2 + 6 + 6;
    case MeetTell::RelayReady:
        return h + t + 4 + meet_tag_size;
    case MeetTell::Refusal:
        return h + 2;
    case MeetTell::Seen:
        return h + meet_nonce_size + 6;
    }
    return 0;
}

size_t relay_tag_offset(const uint8_t *data, size_t size)
{
    // ENet's peer field, high byte first; its top bit says a sent time follows.
    if (!data || size < 2)
        return 0;
    const size_t at = data[0] & 0x80 ? 4 : 2;
    return size >= at + meet_tag_size ? at : 0;
}

bool starts_as_meeting(const uint8_t *data, size_t size)
{
    return has_marker(data, size);
}

size_t encode_meet_request(const MeetRequest &m, uint8_t *out, size_t room)
{
    if (!request_fits(m))
        return 0;
    WireWriter w{out, room};
    write_header(w, meet_protocol_version, static_cast<uint8_t>(m.kind));
    if (m.kind != MeetAsk::Probe)
        w.bytes(m.token, meet_token_size);
    switch (m.kind) {
    case MeetAsk::Register:
        write_address(w, m.lan);
        break;
    case MeetAsk::Release:
        break;
    case MeetAsk::Join:
        for (size_t i = 0; i < meet_code_length; i++)
            w.byte(static_cast<uint8_t>(m.code[i]));
        write_address(w, m.lan);
        break;
    case MeetAsk::Ready:
    case MeetAsk::Relay:
        w.be32(m.session);
        break;
    case MeetAsk::Probe:
        w.bytes(m.nonce, meet_nonce_size);
        for (int i = 0; i < 6; i++)
            w.byte(0);
        break;
    }
    return w.written();
}

size_t encode_meet_reply(const MeetReply &m, uint8_t *out, size_t room)
{
    if (!reply_fits(m))
        return 0;
    WireWriter w{out, room};
    write_header(w, m.version, static_cast<uint8_t>(m.kind));
    switch (m.kind) {
    case MeetTell::Challenge:
        w.bytes(m.token, meet_token_size);
        break;
    case MeetTell::Registered:
        w.bytes(m.token, meet_token_size);
        for (size_t i = 0; i < meet_code_length; i++)
            w.byte(static_cast<uint8_t>(m.code[i]));
        w.be16(m.lifetime_s);
        write_address(w, m.seen);
        break;
    case MeetTell::Introduce:
        w.bytes(m.token, meet_token_size);
        w.be32(m.session);
        w.byte(static_cast<uint8_t>(m.role));
        w.be16(m.wait_ms);
        write_address(w, m.other_public);
        write_address(w, m.other_lan);
        break;
    case MeetTell::RelayReady:
        w.bytes(m.token, meet_token_size);
        w.be32(m.session);
        w.bytes(m.tag, meet_tag_size);
        break;
    case MeetTell::Refusal:
        w.byte(static_cast<uint8_t>(m.refused));
        w.byte(static_cast<uint8_t>(m.about));
        break;
    case MeetTell::Seen:
        w.bytes(m.nonce, meet_nonce_size);
        write_address(w, m.seen);
        break;
    }
    return w.written();
}

bool decode_meet_request(const uint8_t *data, size_t size, MeetRequest &out)
{
    if (!has_marker(data, size) || size > max_meet_message_size)
        return false;
    WireReader r{data, size, sizeof meet_marker};
    if (r.byte() != meet_protocol_version)
        return false;
    MeetRequest m = {};
    m.kind = static_cast<MeetAsk>(r.byte());
    // The size first: a kind of ours has exactly its size, nothing after.
    if (meet_request_size(m.kind) != size)
        return false;
    if (m.kind != MeetAsk::Probe)
        r.bytes(m.token, meet_token_size);
    switch (m.kind) {
    case MeetAsk::Register:
        m.lan = read_address(r);
        break;
    case MeetAsk::Release:
        break;
    case MeetAsk::Join:
        for (size_t i = 0; i < meet_code_length; i++)
            m.code[i] = static_cast<char>(r.byte());
        m.lan = read_address(r);
        break;
    case MeetAsk::Ready:
    case MeetAsk::Relay:
        m.session = r.be32();
        break;
    case MeetAsk::Probe:
        r.bytes(m.nonce, meet_nonce_size);
        for (int i = 0; i < 6; i++)
            if (r.byte() != 0)
                return false;
        break;
    default:
        return false;
    }
    if (!r.whole() || !request_fits(m))
        return false;
    out = m;
    return true;
}

bool decode_meet_reply(const uint8_t *data, size_t size, MeetReply &out)
{
    if (!has_marker(data, size) || size > max_meet_message_size)
        return false;
    WireReader r{data, size, sizeof meet_marker};
    MeetReply m = {};
    m.version = r.byte();
    m.kind = static_cast<MeetTell>(r.byte());
    if (meet_reply_size(m.kind) != size)
        return false;
    switch (m.kind) {
    case MeetTell::Challenge:
        r.bytes(m.token, meet_token_size);
        break;
    case MeetTell::Registered:
        r.bytes(m.token, meet_token_size);
        for (size_t i = 0; i < meet_code_length; i++)
            m.code[i] = static_cast<char>(r.byte());
        m.lifetime_s = r.be16();
        m.seen = read_address(r);
        break;
    case MeetTell::Introduce:
        r.bytes(m.token, meet_token_size);
        m.session = r.be32();
        m.role = static_cast<MeetRole>(r.byte());
        m.wait_ms = r.be16();
        m.other_public = read_address(r);
        m.other_lan = read_address(r);
        break;
    case MeetTell::RelayReady:
        r.bytes(m.token, meet_token_size);
        m.session = r.be32();
        r.bytes(m.tag, meet_tag_size);
        break;
    case MeetTell::Refusal:
        m.refused = static_cast<MeetRefused>(r.byte());
        m.about = static_cast<MeetAsk>(r.byte());
        break;
    case MeetTell::Seen:
        r.bytes(m.nonce, meet_nonce_size);
        m.seen = read_address(r);
        break;
    default:
        return false;
    }
    // reply_fits holds the version: ours, or a Refusal of OtherVersion in the server's.
    if (!r.whole() || !reply_fits(m))
        return false;
    out = m;
    return true;
}

bool is_other_meet_version(const uint8_t *data, size_t size, MeetAsk &about)
{
    // No smaller than the Refusal that answers it.
    if (!has_marker(data, size) || size < meet_reply_size(MeetTell::Refusal) ||
        size > max_meet_message_size)
        return false;
    const uint8_t version = data[4];
    if (version == meet_protocol_version || version == 0)
        return false;
    const MeetAsk kind = static_cast<MeetAsk>(data[5]);
    about = meet_request_size(kind) != 0 ? kind : MeetAsk::Release;
    return true;
}
