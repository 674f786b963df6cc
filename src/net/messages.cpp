#include "net/messages.h"

#include "engine/match_step.h"
#include "net/wire_bytes.h"

#include <cstring>

namespace {

// Every message starts so: a datagram that does not is no message of ours.
const uint8_t magic[4] = {'B', 'V', 'X', 'N'};

// A step number: never negative.
int32_t read_step(WireReader &r)
{
    const uint32_t v = r.le32();
    if (v > 0x7fffffffu)
        r.bad = true;
    return static_cast<int32_t>(v & 0x7fffffffu);
}

// A version is a short run of printable characters, nothing else.
bool version_fits(const char *text)
{
    // A length equal to version_text_size means no terminator was found, so the longest version is
    // 15 characters.
    const size_t length = strnlen(text, version_text_size);
    if (length == 0 || length >= version_text_size)
        return false;
    for (size_t i = 0; i < length; i++)
        if (text[i] < 0x21 || text[i] > 0x7e)
            return false;
    return true;
}

bool inputs_fit(const Message &m)
{
    for (int i = 0; i < m.count; i++)
        if ((m.inputs[i] & ~net_input_mask) != 0)
            return false;
    return true;
}

bool fits(const Message &m)
{
    switch (m.kind) {
    case MessageKind::Hello:
    case MessageKind::Welcome:
        return version_fits(m.version);
    case MessageKind::Refusal:
        return m.refused == Refused::OtherVersion;
    case MessageKind::Inputs:
        if (m.count < 1 || m.count > max_inputs_per_message || m.first_step < 0 ||
            m.acknowledged < 0 || m.confirmed < 0)
            return false;
        return inputs_fit(m);
    case MessageKind::Checksum:
        return m.step >= 0;
    case MessageKind::Pause:
    case MessageKind::Return:
        return true;
    case MessageKind::Leave:
        return m.count >= 0 && m.count <= max_inputs_per_message && m.step >= m.count &&
               m.first_step == m.step - m.count && inputs_fit(m);
    }
    return false;
}

}  // namespace

size_t encode_message(const Message &m, uint8_t *out, size_t room)
{
    if (!fits(m))
        return 0;
    WireWriter w{out, room};
    for (uint8_t b : magic)
        w.byte(b);
    w.byte(static_cast<uint8_t>(m.kind));
    switch (m.kind) {
    case MessageKind::Hello:
    case MessageKind::Welcome: {
        w.le32(m.protocol);
        const size_t length = strnlen(m.version, version_text_size);
        w.byte(static_cast<uint8_t>(length));
        for (size_t i = 0; i < length; i++)
            w.byte(static_cast<uint8_t>(m.version[i]));
        if (m.kind == MessageKind::Welcome) {
            w.le32(m.seed);
            // A Welcome of another protocol has no token: it is turned away.
            if (m.protocol == protocol_version)
                for (uint8_t b : m.token)
                    w.byte(b);
        }
        break;
    }
    case MessageKind::Refusal:
        w.byte(static_cast<uint8_t>(m.refused));
        break;
    case MessageKind::Inputs:
        w.le32(static_cast<uint32_t>(m.first_step));
        w.le32(static_cast<uint32_t>(m.acknowledged));
        w.le32(static_cast<uint32_t>(m.confirmed));
        w.byte(static_cast<uint8_t>(m.count));
        for (int i = 0; i < m.count; i++)
            w.byte(m.inputs[i]);
        break;
    case MessageKind::Checksum:
        w.le32(static_cast<uint32_t>(m.step));
        w.le32(m.checksum);
        break;
    case MessageKind::Pause:
        w.byte(m.paused ? 1 : 0);
        break;
    case MessageKind::Leave:
        w.le32(static_cast<uint32_t>(m.step));
        w.byte(static_cast<uint8_t>(m.count));
        for (int i = 0; i < m.count; i++)
            w.byte(m.inputs[i]);
        break;
    case MessageKind::Return:
        for (uint8_t b : m.token)
            w.byte(b);
        break;
    }
    return w.written();
}

bool decode_message(const uint8_t *data, size_t size, Message &out)
{
    if (!data || size > max_message_size)
        return false;
    WireReader r{data, size};
    for (uint8_t b : magic)
        if (r.byte() != b)
            return false;
    Message m = {};
    m.kind = static_cast<MessageKind>(r.byte());
    switch (m.kind) {
    case MessageKind::Hello:
    case MessageKind::Welcome: {
        m.protocol = r.le32();
        const uint8_t length = r.byte();
        if (length >= version_text_size)
            return false;
        for (uint8_t i = 0; i < length; i++)
            m.version[i] = static_cast<char>(r.byte());
        // Every byte of it counts: a NUL inside would hide the rest.
        if (strnlen(m.version, version_text_size) != length)
            return false;
        if (m.kind == MessageKind::Welcome) {
            m.seed = r.le32();
            if (m.protocol == protocol_version)
                for (uint8_t &b : m.token)
                    b = r.byte();
        }
        break;
    }
    case MessageKind::Refusal:
        m.refused = static_cast<Refused>(r.byte());
        break;
    case MessageKind::Inputs:
        m.first_step = read_step(r);
        m.acknowledged = read_step(r);
        m.confirmed = read_step(r);
        m.count = r.byte();
        if (m.count > max_inputs_per_message)
            return false;
        for (int i = 0; i < m.count; i++)
            m.inputs[i] = r.byte();
        break;
    case MessageKind::Checksum:
        m.step = read_step(r);
        m.checksum = r.le32();
        break;
    case MessageKind::Pause: {
        const uint8_t flag = r.byte();
        if (flag > 1)
            return false;
        m.paused = flag == 1;
        break;
    }
    case MessageKind::Leave:
        m.step = read_step(r);
        m.count = r.byte();
        if (m.count > max_inputs_per_message)
            return false;
        for (int i = 0; i < m.count; i++)
            m.inputs[i] = r.byte();
        m.first_step = m.step - m.count;
        break;
    case MessageKind::Return:
        for (uint8_t &b : m.token)
            b = r.byte();
        break;
    default:
        return false;
    }
    if (!r.whole() || !fits(m))
        return false;
    out = m;
    return true;
}
