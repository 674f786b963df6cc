#include "net/lan_messages.h"

#include "net/meet_code.h"
#include "net/wire_bytes.h"

#include <cstring>

const uint8_t lan_marker[4] = {'L', 'B', 'V', 'X'};

namespace {

const size_t header_size = 6;

bool printable(uint8_t c)
{
    return c >= 0x20 && c <= 0x7e;
}

void write_header(WireWriter &w, LanKind kind)
{
    w.bytes(lan_marker, sizeof lan_marker);
    w.byte(lan_protocol_version);
    w.byte(static_cast<uint8_t>(kind));
}

bool header_is(const uint8_t *data, size_t size, LanKind kind)
{
    return size == lan_message_size && starts_as_lan(data, size) &&
           data[4] == lan_protocol_version && data[5] == static_cast<uint8_t>(kind);
}

bool all_zero(const uint8_t *data, size_t size)
{
    for (size_t i = 0; i < size; i++)
        if (data[i])
            return false;
    return true;
}

bool good_name(const std::string &name)
{
    if (name.empty() || name.size() > lan_longest_name)
        return false;
    for (unsigned char c : name)
        if (!printable(c))
            return false;
    return true;
}

}  // namespace

bool starts_as_lan(const uint8_t *data, size_t size)
{
    return size >= sizeof lan_marker && std::memcmp(data, lan_marker, sizeof lan_marker) == 0;
}

size_t encode_lan_query(const LanQuery &query, uint8_t *out, size_t room)
{
    WireWriter w{out, room};
    write_header(w, LanKind::Query);
    w.bytes(query.nonce, lan_nonce_size);
    while (!w.full && w.used < lan_message_size)
        w.byte(0);
    return w.full ? 0 : w.used;
}

size_t encode_lan_answer(const LanAnswer &answer, uint8_t *out, size_t room)
{
    const bool no_code = answer.code.empty();
    if ((!no_code && !is_wire_meet_code(answer.code.data(), answer.code.size())) ||
        !good_name(answer.name))
        return 0;
    WireWriter w{out, room};
    write_header(w, LanKind::Answer);
    w.bytes(answer.nonce, lan_nonce_size);
    for (size_t i = 0; i < meet_code_length; i++)
        w.byte(no_code ? 0 : static_cast<uint8_t>(answer.code[i]));
    w.byte(static_cast<uint8_t>(answer.name.size()));
    for (size_t i = 0; i < lan_longest_name; i++)
        w.byte(i < answer.name.size() ? static_cast<uint8_t>(answer.name[i]) : 0);
    return w.full ? 0 : w.used;
}

bool decode_lan_query(const uint8_t *data, size_t size, LanQuery &query)
{
    if (!header_is(data, size, LanKind::Query))
        return false;
    const size_t padding = header_size + lan_nonce_size;
    if (!all_zero(data + padding, lan_message_size - padding))
        return false;
    std::memcpy(query.nonce, data + header_size, lan_nonce_size);
    return true;
}

bool decode_lan_answer(const uint8_t *data, size_t size, LanAnswer &answer)
{
    if (!header_is(data, size, LanKind::Answer))
        return false;
    const uint8_t *code = data + header_size + lan_nonce_size;
    const bool no_code = all_zero(code, meet_code_length);
    if (!no_code && !is_wire_meet_code(reinterpret_cast<const char *>(code), meet_code_length))
        return false;
    const uint8_t *length = code + meet_code_length;
    const uint8_t *name = length + 1;
    if (*length == 0 || *length > lan_longest_name ||
        !all_zero(name + *length, lan_longest_name - *length))
        return false;
    for (size_t i = 0; i < *length; i++)
        if (!printable(name[i]))
            return false;
    std::memcpy(answer.nonce, data + header_size, lan_nonce_size);
    answer.code = no_code ? std::string()
                          : std::string(reinterpret_cast<const char *>(code), meet_code_length);
    answer.name.assign(reinterpret_cast<const char *>(name), *length);
    return true;
}

std::string cleaned_lan_name(const std::string &name)
{
    std::string cleaned;
    for (size_t i = 0; i < name.size() && cleaned.size() < lan_longest_name; i++)
        cleaned += printable(static_cast<uint8_t>(name[i])) ? name[i] : '?';
    return cleaned.empty() ? "?" : cleaned;
}
