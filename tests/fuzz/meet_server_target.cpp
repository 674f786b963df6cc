// Fuzz target: the meeting server's rules, fed a run of datagrams from eight
// addresses, a little time passing between them. The input is records of
//   who (low 3 bits: which address; bit 3: to the probe port), milliseconds
//   to wait first, a length, and that many bytes.
// So that a run gets past the tokens, codes and sessions it cannot guess, a
// token of eight 'T's is replaced by the last token the server gave that
// address, a code of six 'C's by the last code given, and session 0x53535353
// by the last session told; a datagram that is no meeting message has the
// 4 bytes of its relay tag replaced by the last tag given to any address (so
// that a member's tag also comes from the other addresses, as from a member
// that moved). Whatever the run, the server must keep to its
// bounds, send only to the eight, and send an address that never sent a
// token back no more bytes than that address sent.
#include "meet/meet_server.h"
#include "net/meet_messages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int senders = 8;

MeetAddress address_of(int i)
{
    // Two IP addresses, four ports each: the per-address bounds are met.
    return MeetAddress{0x0a000001u + static_cast<uint32_t>(i / 4), static_cast<uint16_t>(4000 + i)};
}

int index_of(const MeetAddress &a)
{
    for (int i = 0; i < senders; i++)
        if (address_of(i) == a)
            return i;
    return -1;
}

struct Run {
    uint8_t token[senders][meet_token_size];
    bool has_token[senders];
    bool proven[senders];
    uint64_t received[senders], sent[senders];
    char code[meet_code_length + 1];
    uint32_t session;
    uint8_t tag[meet_tag_size];
    bool has_tag;
};

Run run;

void substitute(int who, uint8_t *data, size_t size)
{
    if (!starts_as_meeting(data, size)) {
        const size_t at = relay_tag_offset(data, size);
        if (at && run.has_tag && std::memcmp(data + at, "GGGG", meet_tag_size) == 0)
            std::memcpy(data + at, run.tag, meet_tag_size);
        return;
    }
    if (size < meet_header_size + meet_token_size)
        return;
    if (std::memcmp(data + meet_header_size, "TTTTTTTT", meet_token_size) == 0 &&
        run.has_token[who]) {
        std::memcpy(data + meet_header_size, run.token[who], meet_token_size);
        run.proven[who] = true;
    }
    const size_t after = meet_header_size + meet_token_size;
    if (size >= after + meet_code_length &&
        std::memcmp(data + after, "CCCCCC", meet_code_length) == 0 && run.code[0])
        std::memcpy(data + after, run.code, meet_code_length);
    if (size >= after + 4 && std::memcmp(data + after, "SSSS", 4) == 0 && run.session)
        for (int i = 0; i < 4; i++)
            data[after + i] = static_cast<uint8_t>(run.session >> (24 - 8 * i));
}

void sent(MeetPort, const MeetAddress &to, const uint8_t *data, size_t size)
{
    const int who = index_of(to);
    if (who < 0)
        std::abort();  // to no one who sent anything
    run.sent[who] += size;
    MeetReply reply;
    if (!decode_meet_reply(data, size, reply))
        return;  // a relayed datagram
    if (reply.kind != MeetTell::Refusal && reply.kind != MeetTell::Seen) {
        std::memcpy(run.token[who], reply.token, meet_token_size);
        run.has_token[who] = true;
    }
    if (reply.kind == MeetTell::Registered)
        std::memcpy(run.code, reply.code, sizeof run.code);
    if (reply.kind == MeetTell::Introduce || reply.kind == MeetTell::RelayReady)
        run.session = reply.session;
    if (reply.kind == MeetTell::RelayReady) {
        std::memcpy(run.tag, reply.tag, meet_tag_size);
        run.has_tag = true;
    }
}

void check(const MeetServer &s)
{
    const MeetLimits &l = s.limits;
    if (s.registrations.size() > l.codes || s.code_holders.size() != s.registrations.size() ||
        s.sessions.size() > l.sessions || s.relays > l.relays ||
        s.session_of.size() > 2 * s.sessions.size() || s.join_tries.size() > l.tracked_ips ||
        s.join_table.size() > l.tracked_ips || s.session_of_tag.size() != 2 * s.relays)
        std::abort();
    size_t relays_counted = 0;
    for (const auto &entry : s.relays_of_ip)
        relays_counted += entry.second;
    if (relays_counted > 2 * s.relays)
        std::abort();
    for (const auto &entry : s.sessions) {
        if (entry.second.state != SessionState::Relaying)
            continue;
        if (s.session_of_tag.count(entry.second.host_tag) == 0 ||
            s.session_of_tag.count(entry.second.guest_tag) == 0)
            std::abort();
    }
    for (int i = 0; i < senders; i++)
        if (!run.proven[i] && run.sent[i] > run.received[i])
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    run = Run();
    MeetLimits limits;
    limits.codes = 4;
    limits.codes_per_ip = 3;
    limits.sessions = 2;
    limits.relays = 1;
    limits.tracked_ips = 1;
    uint64_t draws = 1;
    MeetServer server;
    start_meet_server(
        server, limits,
        [&draws](uint8_t *out, size_t n) {
            for (size_t i = 0; i < n; i++) {
                draws = draws * 6364136223846793005ull + 1442695040888963407ull;
                out[i] = static_cast<uint8_t>(draws >> 56);
            }
        },
        sent);
    uint64_t now = 1000000;
    size_t at = 0;
    std::vector<uint8_t> datagram;
    while (at + 3 <= size) {
        const int who = data[at] & 7;
        const MeetPort port = data[at] & 8 ? MeetPort::Probe : MeetPort::Meeting;
        now += static_cast<uint64_t>(data[at + 1]) * 40;  // up to 10 s between two
        const size_t length = data[at + 2];
        at += 3;
        if (length > size - at)
            break;
        datagram.assign(data + at, data + at + length);
        at += length;
        meet_tick(server, now);
        substitute(who, datagram.data(), datagram.size());
        // A token the server takes, however the run came by it (the server's
        // key is the same every run, so a run may carry one written out).
        if (starts_as_meeting(datagram.data(), datagram.size()) &&
            datagram.size() >= meet_header_size + meet_token_size) {
            uint64_t token = 0;
            for (size_t i = 0; i < meet_token_size; i++)
                token = token << 8 | datagram[meet_header_size + i];
            if (token_holds(server.key, address_of(who), token, now))
                run.proven[who] = true;
        }
        run.received[who] += datagram.size();
        meet_datagram(server, now, port, address_of(who), datagram.data(), datagram.size());
        check(server);
    }
    meet_tick(server, now + 60000);
    check(server);
    if (!server.sessions.empty() || !server.registrations.empty())
        std::abort();  // everything goes in time
    return 0;
}
