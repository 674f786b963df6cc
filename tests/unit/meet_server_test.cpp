// The meeting server's rules, driven with a clock of the test's own: codes
// given and kept alive, joins told to both sides in the punch's order, the
// relay between two members only and within its bound, every table bounded,
// and no answer to a stranger longer than what it sent.
#include "meet/meet_server.h"
#include "net/meet_messages.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

struct Sent {
    MeetPort port;
    MeetAddress to;
    std::vector<uint8_t> bytes;
};

// The server with its sends kept, a clock, and random bytes from a fixed
// sequence, so that a run replays exactly.
struct Bench {
    MeetServer server;
    std::vector<Sent> sent;
    uint64_t now = 1000000;
    uint64_t draw = 0x9e3779b97f4a7c15ull;

    explicit Bench(MeetLimits limits = MeetLimits())
    {
        start_meet_server(
            server, limits,
            [this](uint8_t *out, size_t size) {
                for (size_t i = 0; i < size; i++) {
                    draw ^= draw << 13;
                    draw ^= draw >> 7;
                    draw ^= draw << 17;
                    out[i] = static_cast<uint8_t>(draw);
                }
            },
            [this](MeetPort port, const MeetAddress &to, const uint8_t *data, size_t size) {
                sent.push_back({port, to, std::vector<uint8_t>(data, data + size)});
            });
    }

    void datagram(const MeetAddress &from, const std::vector<uint8_t> &bytes,
                  MeetPort port = MeetPort::Meeting)
    {
        meet_datagram(server, now, port, from, bytes.data(), bytes.size());
    }
    void request(const MeetAddress &from, const MeetRequest &m, MeetPort port = MeetPort::Meeting)
    {
        uint8_t bytes[max_meet_message_size];
        const size_t size = encode_meet_request(m, bytes, sizeof bytes);
        ASSERT_GT(size, 0u);
        datagram(from, std::vector<uint8_t>(bytes, bytes + size), port);
    }
    void pass(uint64_t ms)
    {
        // Ticks as the server's loop gives them.
        for (uint64_t t = 0; t < ms; t += 50) {
            now += 50;
            meet_tick(server, now);
        }
    }
    // The replies sent to an address since the last look, read back.
    std::vector<MeetReply> replies_to(const MeetAddress &to)
    {
        std::vector<MeetReply> got;
        std::vector<Sent> kept;
        for (const Sent &s : sent) {
            if (!(s.to == to)) {
                kept.push_back(s);
                continue;
            }
            MeetReply r;
            EXPECT_TRUE(decode_meet_reply(s.bytes.data(), s.bytes.size(), r));
            got.push_back(r);
        }
        sent = kept;
        return got;
    }
    // Asks as a game does: with the token the server gave, getting one first.
    MeetReply ask(const MeetAddress &from, MeetRequest m, bool expect_reply = true)
    {
        std::vector<uint8_t> &token = tokens[packed_address(from)];
        token.resize(meet_token_size);  // none yet: all zero
        std::memcpy(m.token, token.data(), meet_token_size);
        request(from, m);
        auto got = replies_to(from);
        if (!got.empty() && got.back().kind == MeetTell::Challenge) {
            tokens[packed_address(from)].assign(got.back().token,
                                                got.back().token + meet_token_size);
            std::memcpy(m.token, got.back().token, meet_token_size);
            request(from, m);
            got = replies_to(from);
        }
        if (!expect_reply) {
            EXPECT_TRUE(got.empty());
            return MeetReply{};
        }
        EXPECT_EQ(got.size(), 1u);
        if (got.empty())
            return MeetReply{};
        if (got.back().kind != MeetTell::Refusal && got.back().kind != MeetTell::Seen)
            tokens[packed_address(from)].assign(got.back().token,
                                                got.back().token + meet_token_size);
        return got.back();
    }
    std::map<uint64_t, std::vector<uint8_t>> tokens;
};

const MeetAddress host = {0xcb007105, 40001}, host_lan = {0xc0a80102, 7007};
const MeetAddress guest = {0xc6120202, 51000}, guest_lan = {0xc0a80202, 7007};
const MeetAddress stranger = {0x08080808, 53};

MeetRequest ask_of(MeetAsk kind)
{
    MeetRequest m = {};
    m.kind = kind;
    return m;
}

MeetRequest register_with(const MeetAddress &lan)
{
    MeetRequest m = ask_of(MeetAsk::Register);
    m.lan = lan;
    return m;
}

MeetRequest join_with(const std::string &code, const MeetAddress &lan)
{
    MeetRequest m = ask_of(MeetAsk::Join);
    std::memcpy(m.code, code.c_str(), std::min(code.size(), meet_code_length));
    m.lan = lan;
    return m;
}

MeetRequest about_session(MeetAsk kind, uint32_t session)
{
    MeetRequest m = ask_of(kind);
    m.session = session;
    return m;
}

std::string registered_code(Bench &b, const MeetAddress &at, const MeetAddress &lan)
{
    const MeetReply r = b.ask(at, register_with(lan));
    EXPECT_EQ(r.kind, MeetTell::Registered);
    return r.code;
}

// A host registered, a guest joined, the host ready: the session's id.
uint32_t met(Bench &b)
{
    const std::string code = registered_code(b, host, host_lan);
    b.ask(guest, join_with(code, guest_lan), false);
    const auto to_host = b.replies_to(host);
    EXPECT_EQ(to_host.size(), 1u);
    if (to_host.empty())
        return 0;
    b.ask(host, about_session(MeetAsk::Ready, to_host[0].session), false);
    b.replies_to(guest);
    return to_host[0].session;
}

TEST(MeetServer, AHostGetsACodeAndKeepsItWhileItRegisters)
{
    Bench b;
    // The first word has no token: a challenge, no longer than the request.
    b.request(host, register_with(host_lan));
    auto first = b.replies_to(host);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, MeetTell::Challenge);

    const MeetReply registered = b.ask(host, register_with(host_lan));
    ASSERT_EQ(registered.kind, MeetTell::Registered);
    std::string code;
    EXPECT_TRUE(is_wire_meet_code(registered.code, std::strlen(registered.code)));
    EXPECT_EQ(registered.seen, host);
    EXPECT_EQ(registered.lifetime_s, MeetLimits().code_lifetime_s);
    // Registering again keeps the code; for minutes, as long as it goes on.
    for (int i = 0; i < 20; i++) {
        b.pass(10000);
        const MeetReply again = b.ask(host, register_with(host_lan));
        ASSERT_EQ(again.kind, MeetTell::Registered) << i;
        EXPECT_STREQ(again.code, registered.code) << i;
    }
    // Another host gets another code.
    const MeetAddress other = {host.ip, static_cast<uint16_t>(host.port + 1)};
    EXPECT_NE(registered_code(b, other, host_lan), std::string(registered.code));
    // Silent past the lifetime: the code is gone, and a guest told so at once.
    b.pass(MeetLimits().code_lifetime_s * 1000ull);
    const MeetReply late = b.ask(guest, join_with(registered.code, guest_lan));
    EXPECT_EQ(late.kind, MeetTell::Refusal);
    EXPECT_EQ(late.refused, MeetRefused::NoSuchCode);
    EXPECT_EQ(b.server.registrations.size(), 0u);
}

TEST(MeetServer, AJoinTellsTheHostFirstThenTheGuestEachOthersAddresses)
{
    Bench b;
    const std::string code = registered_code(b, host, host_lan);
    b.ask(guest, join_with(code, guest_lan), false);  // the guest waits for the host
    const auto to_host = b.replies_to(host);
    ASSERT_EQ(to_host.size(), 1u);
    const MeetReply &h = to_host[0];
    ASSERT_EQ(h.kind, MeetTell::Introduce);
    EXPECT_EQ(h.role, MeetRole::Host);
    EXPECT_EQ(h.wait_ms, 0);
    EXPECT_EQ(h.other_public, guest);
    EXPECT_EQ(h.other_lan, guest_lan);
    // Until the host is ready, it is told again, and the guest nothing.
    b.pass(300);
    EXPECT_FALSE(b.replies_to(host).empty());
    EXPECT_TRUE(b.replies_to(guest).empty());

    b.ask(host, about_session(MeetAsk::Ready, h.session), false);
    const auto to_guest = b.replies_to(guest);
    ASSERT_EQ(to_guest.size(), 1u);
    const MeetReply &g = to_guest[0];
    ASSERT_EQ(g.kind, MeetTell::Introduce);
    EXPECT_EQ(g.role, MeetRole::Guest);
    EXPECT_EQ(g.session, h.session);
    EXPECT_EQ(g.wait_ms, MeetLimits().guest_wait_ms);
    EXPECT_EQ(g.other_public, host);
    EXPECT_EQ(g.other_lan, host_lan);
    // The guest asking again (its answer lost) is told the same.
    const MeetReply again = b.ask(guest, join_with(code, guest_lan));
    EXPECT_EQ(again.kind, MeetTell::Introduce);
    EXPECT_EQ(again.other_public, host);
    b.pass(1000);
    EXPECT_TRUE(b.replies_to(host).empty()) << "no more Introduces once ready";
}

TEST(MeetServer, WhatCannotBeMetIsToldAtOnce)
{
    Bench b;
    const std::string code = registered_code(b, host, host_lan);
    // Another code entirely.
    std::string wrong = code;
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    MeetReply r = b.ask(guest, join_with(wrong, guest_lan));
    EXPECT_EQ(r.refused, MeetRefused::NoSuchCode);
    // A host that let its code go.
    b.ask(host, ask_of(MeetAsk::Release), false);
    r = b.ask(guest, join_with(code, guest_lan));
    EXPECT_EQ(r.refused, MeetRefused::NoSuchCode);
    // A host that holds its code but does not answer: the guest is told.
    const std::string silent = registered_code(b, host, host_lan);
    b.ask(guest, join_with(silent, guest_lan), false);
    b.pass(MeetLimits().host_answer_ms + 100);
    const auto told = b.replies_to(guest);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].refused, MeetRefused::HostSilent);
    EXPECT_EQ(b.server.sessions.size(), 0u);
    // A Ready or a relay for a session that is not the sender's.
    r = b.ask(stranger, about_session(MeetAsk::Ready, 12345));
    EXPECT_EQ(r.refused, MeetRefused::NoSession);
    r = b.ask(stranger, about_session(MeetAsk::Relay, 12345));
    EXPECT_EQ(r.refused, MeetRefused::NoSession);
}

TEST(MeetServer, AnAddressTriesOnlySoManyCodes)
{
    Bench b;
    const std::string code = registered_code(b, host, host_lan);
    const int tries = static_cast<int>(MeetLimits().join_tries);
    for (int i = 0; i < tries; i++)
        EXPECT_EQ(b.ask(guest, join_with("ZZZZZZ", guest_lan)).refused, MeetRefused::NoSuchCode);
    // The right code too, from another port of the same address: no more tries.
    const MeetAddress same_ip = {guest.ip, 52000};
    EXPECT_EQ(b.ask(same_ip, join_with(code, guest_lan)).refused, MeetRefused::TooManyTries);
    // Another address is not held back; this one gets a try back in a while.
    EXPECT_EQ(b.ask(stranger, join_with("ZZZZZZ", guest_lan)).refused, MeetRefused::NoSuchCode);
    b.pass(MeetLimits().join_try_every_ms);
    b.ask(same_ip, join_with(code, guest_lan), false);
    EXPECT_EQ(b.replies_to(host).size(), 1u) << "the host heard of the guest";
}

// An ENet datagram of a member, with the tag in its checksum field.
std::vector<uint8_t> tagged(std::vector<uint8_t> datagram, const uint8_t *tag)
{
    const size_t at = relay_tag_offset(datagram.data(), datagram.size());
    EXPECT_GT(at, 0u);
    if (at)
        std::memcpy(datagram.data() + at, tag, meet_tag_size);
    return datagram;
}

// A session met and relayed at the guest's asking: each member's tag.
struct Relayed {
    uint32_t session;
    uint8_t host_tag[meet_tag_size], guest_tag[meet_tag_size];
};

Relayed relayed(Bench &b, uint32_t session = 0)
{
    Relayed r = {};
    r.session = session ? session : met(b);
    const MeetReply ready = b.ask(guest, about_session(MeetAsk::Relay, r.session));
    EXPECT_EQ(ready.kind, MeetTell::RelayReady);
    std::memcpy(r.guest_tag, ready.tag, meet_tag_size);
    const auto to_host = b.replies_to(host);
    EXPECT_EQ(to_host.size(), 1u);
    if (!to_host.empty()) {
        EXPECT_EQ(to_host[0].kind, MeetTell::RelayReady);
        std::memcpy(r.host_tag, to_host[0].tag, meet_tag_size);
    }
    return r;
}

const std::vector<uint8_t> enet_like = {0x80, 0x00, 0x12, 0x34, 0, 0, 0, 0, 0x82, 0xff, 0x00, 0x01};

TEST(MeetServer, TheRelayCarriesTheMembersDatagramsToEachOtherOnly)
{
    Bench b;
    const uint32_t session = met(b);
    // Before either asks, nothing is relayed.
    b.datagram(guest, enet_like);
    EXPECT_TRUE(b.sent.empty());

    const Relayed r = relayed(b, session);
    EXPECT_NE(std::memcmp(r.host_tag, r.guest_tag, meet_tag_size), 0);
    // Each member's datagram reaches the other, in the receiver's own tag.
    b.datagram(guest, tagged(enet_like, r.guest_tag));
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].to, host);
    EXPECT_EQ(b.sent[0].bytes, tagged(enet_like, r.host_tag));
    EXPECT_EQ(b.sent[0].port, MeetPort::Meeting);
    b.sent.clear();
    b.datagram(host, tagged(enet_like, r.host_tag));
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].to, guest);
    EXPECT_EQ(b.sent[0].bytes, tagged(enet_like, r.guest_tag));
    b.sent.clear();
    // A third party, one from the probe port, one from a member's other port
    // (at once: the member is not silent), a member's datagram with no tag,
    // the other's tag, or too short to hold one: nothing reaches the session.
    b.datagram(stranger, tagged(enet_like, r.guest_tag));
    b.datagram({guest.ip, static_cast<uint16_t>(guest.port + 1)}, tagged(enet_like, r.guest_tag));
    b.datagram(guest, tagged(enet_like, r.guest_tag), MeetPort::Probe);
    b.datagram(guest, enet_like);
    b.datagram(guest, tagged(enet_like, r.host_tag));
    b.datagram(guest, {0x80, 0x00, 0x12});
    b.datagram(guest, {0x00});
    EXPECT_TRUE(b.sent.empty());
    // A member's meeting message is read, never relayed.
    b.request(guest, about_session(MeetAsk::Relay, session));
    for (const Sent &s : b.sent)
        EXPECT_EQ(s.to, guest);
    b.sent.clear();
    // Longer than ENet sends: dropped.
    b.datagram(guest,
               tagged(std::vector<uint8_t>(MeetLimits().longest_relayed + 1, 0x80), r.guest_tag));
    EXPECT_TRUE(b.sent.empty());
}

// A third party floods from a member's own address and port (forged): none of
// it is relayed, and the member's own datagrams all still are.
TEST(MeetServer, DatagramsForgedFromAMembersAddressCostItNothing)
{
    Bench b;
    const Relayed r = relayed(b);
    uint8_t wrong[meet_tag_size];
    std::memcpy(wrong, r.guest_tag, meet_tag_size);
    wrong[0] ^= 1;
    const std::vector<std::vector<uint8_t>> forged = {
        {0x00},
        std::vector<uint8_t>(16, 0x80),
        enet_like,
        tagged(enet_like, wrong),
        tagged(std::vector<uint8_t>(1400, 0x80), wrong)};
    size_t carried = 0, sent_by_guest = 0;
    for (int tick = 0; tick < 100; tick++) {
        for (int i = 0; i < 200; i++)
            b.datagram(guest, forged[i % forged.size()]);
        for (int i = 0; i < 4; i++) {
            b.datagram(guest, tagged(std::vector<uint8_t>(60, 0x80), r.guest_tag));
            b.datagram(host, tagged(std::vector<uint8_t>(60, 0x80), r.host_tag));
            sent_by_guest++;
        }
        for (const Sent &s : b.sent)
            if (s.to == host)
                carried++;
        b.sent.clear();
        b.pass(50);
    }
    EXPECT_EQ(carried, sent_by_guest);
    EXPECT_EQ(b.server.figures.relay_over_bound, 0u);
    EXPECT_GE(b.server.figures.untagged, 100u * 200u);
}

// A member whose router gives its flow another port comes back with its tag:
// once its old address has been silent a while, the relay follows it there.
TEST(MeetServer, AMemberWithItsTagMovesToANewAddressOnceTheOldIsSilent)
{
    Bench b;
    const Relayed r = relayed(b);
    const MeetAddress moved = {guest.ip, 61000};
    const auto from_guest = tagged(enet_like, r.guest_tag);
    const auto from_host = tagged(enet_like, r.host_tag);
    // The host sends all along; time passes in steps of 100 ms.
    auto step = [&](int times) {
        for (int i = 0; i < times; i++) {
            b.datagram(host, from_host);
            b.pass(100);
        }
        b.sent.clear();
    };
    // While the guest's old address still sends, a new one is not taken.
    b.datagram(guest, from_guest);
    step(5);
    b.datagram(moved, from_guest);
    EXPECT_TRUE(b.sent.empty());
    // Nor the host's tag from a new address (the host is not silent), nor a
    // tag nobody holds.
    step(static_cast<int>(MeetLimits().member_moves_after_ms / 100));
    uint8_t nobodys[meet_tag_size] = {1, 2, 3, 4};
    b.datagram(stranger, tagged(enet_like, nobodys));
    b.datagram(moved, from_host);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_EQ(b.server.figures.moved, 0u);
    // The guest silent long enough: its tagged datagram from the new port is its.
    b.datagram(moved, from_guest);
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].to, host);
    b.sent.clear();
    b.datagram(host, from_host);
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].to, moved);
    b.sent.clear();
    // Until it shows a token from there, the new address is sent no more than
    // it sent: the tag alone cannot aim the relay at a third party.
    b.datagram(host, from_host);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_EQ(b.ask(moved, about_session(MeetAsk::Relay, r.session)).kind, MeetTell::RelayReady);
    b.datagram(host, from_host);
    b.datagram(host, from_host);
    EXPECT_EQ(b.sent.size(), 2u);
    b.sent.clear();
    // The old address is nobody's now.
    b.datagram(guest, from_guest);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_EQ(b.server.figures.moved, 1u);
}

TEST(MeetServer, ARelayKeepsToItsBytesASecondAndEndsWhenItCarriesNoMatch)
{
    Bench b;
    const Relayed r = relayed(b);
    const std::vector<uint8_t> datagram = tagged(std::vector<uint8_t>(1000, 0x80), r.guest_tag);
    const std::vector<uint8_t> from_host = tagged(std::vector<uint8_t>(60, 0x80), r.host_tag);
    const uint32_t bound = MeetLimits().relay_bytes_per_s;
    // Ten seconds of a flood of 100 datagrams every 50 ms: a second's worth at
    // first, then the bound's worth each second. The host sends a match's.
    size_t carried = 0;
    for (int tick = 0; tick < 200; tick++) {
        for (int i = 0; i < 100; i++)
            b.datagram(guest, datagram);
        b.datagram(host, from_host);
        for (const Sent &s : b.sent)
            if (s.to == host)
                carried += s.bytes.size();
        b.sent.clear();
        b.pass(50);
    }
    EXPECT_LE(carried, bound * 11ull);
    EXPECT_GE(carried, bound * 9ull);
    EXPECT_GT(b.server.figures.relay_over_bound, 0u);
    // The host letting its code go keeps the match it relays.
    b.ask(host, ask_of(MeetAsk::Release), false);
    EXPECT_EQ(b.server.registrations.size(), 0u);
    b.datagram(host, from_host);
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].to, guest);
    // A trickle far below a match's (one small datagram a second each way)
    // is no match: the relay ends by its window's end, and carries nothing more.
    const uint64_t window = MeetLimits().relay_window_ms;
    for (uint64_t t = 0; t < 2 * window && b.server.relays; t += 1000) {
        b.datagram(host, from_host);
        b.datagram(guest, tagged(enet_like, r.guest_tag));
        b.pass(1000);
    }
    EXPECT_EQ(b.server.sessions.size(), 0u);
    EXPECT_EQ(b.server.relays, 0u);
    EXPECT_EQ(b.server.figures.relays_unused, 1u);
    b.sent.clear();
    b.datagram(guest, datagram);
    EXPECT_TRUE(b.sent.empty());
}

TEST(MeetServer, ARelayWithNothingToCarryEndsAndOneWithAMatchGoesOn)
{
    // A match's traffic, 64 datagrams of 60 bytes a second each way, for a
    // minute: the relay goes on. Then silence: it is waited out up to the
    // idle bound, past the game's own, and the relay ends at it.
    Bench b;
    const Relayed r = relayed(b);
    for (int tick = 0; tick < 60 * 20; tick++) {
        for (int i = 0; i < 3; i++) {
            b.datagram(host, tagged(std::vector<uint8_t>(60, 0x80), r.host_tag));
            b.datagram(guest, tagged(std::vector<uint8_t>(60, 0x80), r.guest_tag));
        }
        b.pass(50);
    }
    EXPECT_EQ(b.server.relays, 1u);
    EXPECT_GT(MeetLimits().relay_idle_ms, silence_lost_ms);
    b.pass(MeetLimits().relay_idle_ms - 100);
    EXPECT_EQ(b.server.relays, 1u);
    b.pass(200);
    EXPECT_EQ(b.server.relays, 0u);
    // Never used at all: it ends after its first, longer window.
    Bench quiet;
    relayed(quiet);
    quiet.pass(2 * MeetLimits().relay_window_ms - 100);
    EXPECT_EQ(quiet.server.relays, 1u);
    quiet.pass(200);
    EXPECT_EQ(quiet.server.relays, 0u);
}

// Each member's part of a relayed match for a while, in the server's ticks
// of 50 ms: a match's three datagrams of 60 bytes a tick (3,600 bytes a
// second), nothing (silent), one small datagram a second (a trickle), or
// the least a relay takes, 26 bytes a tick (520 bytes a second).
enum class Part { Match, Silent, Trickle, Least };

void take_part(Bench &b, const Relayed &r, Part host_part, Part guest_part, uint64_t ms,
               uint64_t *sent = nullptr)
{
    for (uint64_t t = 0; t < ms && b.server.relays; t += 50) {
        const Part parts[2] = {host_part, guest_part};
        for (int i = 0; i < 2; i++) {
            const MeetAddress &from = i == 0 ? host : guest;
            const uint8_t *tag = i == 0 ? r.host_tag : r.guest_tag;
            size_t count = 0, size = 0;
            if (parts[i] == Part::Match)
                count = 3, size = 60;
            else if (parts[i] == Part::Trickle && (b.now / 50) % 20 == 0)
                count = 1, size = enet_like.size();
            else if (parts[i] == Part::Least)
                count = 1, size = 26;
            for (size_t n = 0; n < count; n++) {
                std::vector<uint8_t> d =
                    size == enet_like.size() ? enet_like : std::vector<uint8_t>(size, 0x80);
                b.datagram(from, tagged(d, tag));
                if (sent)
                    sent[i] += size;
            }
        }
        b.sent.clear();
        b.pass(50);
    }
}

// A relay that carried a match waits out a silence of one member or both (a
// firewall, a stopped process, a laptop moving) as long as it carried the
// match, up to its idle bound; a trickle still ends it at once.
TEST(MeetServer, ARelayThatCarriedAMatchWaitsOutASilenceButNotATrickle)
{
    struct Case {
        const char *what;
        uint64_t played_ms;  // the match before
        Part host_part, guest_part;
        uint64_t for_ms;
        bool lives;
    } cases[] = {
        {"the guest silent for 8 s", 20000, Part::Match, Part::Silent, 8000, true},
        {"the host silent for 8 s", 20000, Part::Silent, Part::Match, 8000, true},
        {"both silent for 14 s", 20000, Part::Silent, Part::Silent, 14000, true},
        {"the guest silent 19.5 s after a minute", 60000, Part::Match, Part::Silent, 19500, true},
        {"the guest silent for the idle bound", 60000, Part::Match, Part::Silent, 20100, false},
        {"silent longer than the match before it", 10100, Part::Silent, Part::Silent, 15000, false},
        {"the guest trickling", 60000, Part::Match, Part::Trickle, 5100, false},
        {"the host trickling", 60000, Part::Trickle, Part::Match, 5100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        const Relayed r = relayed(b);
        take_part(b, r, Part::Match, Part::Match, c.played_ms);
        ASSERT_EQ(b.server.relays, 1u);
        take_part(b, r, c.host_part, c.guest_part, c.for_ms);
        EXPECT_EQ(b.server.relays, c.lives ? 1u : 0u);
        if (!c.lives)
            continue;
        // The match goes on, carried both ways, and the relay with it.
        take_part(b, r, Part::Match, Part::Match, 30000);
        EXPECT_EQ(b.server.relays, 1u);
        b.datagram(guest, tagged(enet_like, r.guest_tag));
        ASSERT_EQ(b.sent.size(), 1u);
        EXPECT_EQ(b.sent[0].to, host);
        EXPECT_GT(b.server.figures.silences_waited, 0u);
    }
}

// Bursts of the least a relay takes between silences: a relay is silent at
// most as long as it carried a match, so that holding it so costs each
// member at least half of what the least takes all along (less one
// window's worth), however the two are mixed; a relay ends once it owes.
TEST(MeetServer, BurstsBetweenSilencesHoldARelayForNoLessThanHalfTheLeast)
{
    const uint64_t patterns[][2] = {{5000, 5000},  {5000, 15000},  {10000, 10000}, {2000, 3000},
                                    {1000, 19000}, {20000, 19000}, {2500, 2500}};
    const MeetLimits l;
    for (const auto &p : patterns) {
        SCOPED_TRACE(testing::Message() << p[0] << " ms sent, " << p[1] << " ms silent");
        Bench b;
        const Relayed r = relayed(b);
        uint64_t sent[2] = {0, 0};
        uint64_t elapsed = 0, longest = 0;
        const uint64_t step = 500;
        // The first window carried in full, so that there is a store to draw on.
        const uint64_t first = 2 * l.relay_window_ms;
        while (b.server.relays && elapsed < 240000) {
            const bool sending = elapsed < first || (elapsed - first) % (p[0] + p[1]) < p[0];
            take_part(b, r, sending ? Part::Least : Part::Silent,
                      sending ? Part::Least : Part::Silent, step, sent);
            elapsed += step;
            if (!b.server.relays)
                break;
            longest = elapsed;
            const uint64_t owed = l.relay_least_bytes * elapsed / l.relay_window_ms / 2;
            for (uint64_t bytes : sent) {
                ASSERT_GE(bytes + l.relay_least_bytes, owed) << "held at " << elapsed << " ms";
            }
        }
        // A relay that never owed was held at the least all along: only one
        // that sends half the time or more lasts.
        if (p[0] < p[1]) {
            EXPECT_LT(longest, 240000u);
        }
    }
}

TEST(MeetServer, AMemberThatMissedItsTagIsToldItAgain)
{
    Bench b;
    const Relayed r = relayed(b);
    b.pass(300);
    // Neither has sent with its tag yet: both told again, with the same tags.
    for (const MeetAddress &member : {host, guest}) {
        const auto told = b.replies_to(member);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back().kind, MeetTell::RelayReady);
        EXPECT_EQ(
            std::memcmp(told.back().tag, member == host ? r.host_tag : r.guest_tag, meet_tag_size),
            0);
    }
    // The guest sends with its tag: only the host is told again.
    b.datagram(guest, tagged(enet_like, r.guest_tag));
    b.sent.clear();
    b.pass(300);
    EXPECT_TRUE(b.replies_to(guest).empty());
    EXPECT_FALSE(b.replies_to(host).empty());
}

TEST(MeetServer, EveryTableHasItsBound)
{
    MeetLimits small;
    small.codes = 10;
    small.codes_per_ip = 3;
    small.sessions = 2;
    small.relays = 1;
    Bench b(small);
    // Codes: so many from one address, so many in all.
    for (uint16_t i = 0; i < 4; i++) {
        const MeetReply r = b.ask({host.ip, static_cast<uint16_t>(1000 + i)}, register_with({}));
        EXPECT_EQ(r.kind, i < 3 ? MeetTell::Registered : MeetTell::Refusal) << i;
    }
    std::vector<std::string> codes;
    for (uint32_t i = 0; i < 8; i++) {
        const MeetReply r = b.ask({0x0b000000 + i, 7007}, register_with({}));
        if (i < 7)
            codes.push_back(r.code);
        else
            EXPECT_EQ(r.refused, MeetRefused::Full);
    }
    EXPECT_EQ(b.server.registrations.size(), 10u);
    // Sessions.
    for (uint32_t i = 0; i < 3; i++) {
        const MeetAddress g = {0x0c000000 + i, 7007};
        if (i < 2)
            b.ask(g, join_with(codes[i], {}), false);
        else
            EXPECT_EQ(b.ask(g, join_with(codes[i], {})).refused, MeetRefused::Full);
    }
    EXPECT_EQ(b.server.sessions.size(), 2u);
    // Relays: each host readies, each guest asks; one relay only.
    for (uint32_t i = 0; i < 2; i++) {
        const MeetAddress h = {0x0b000000 + i, 7007}, g = {0x0c000000 + i, 7007};
        const auto told = b.replies_to(h);
        ASSERT_FALSE(told.empty());
        b.ask(h, about_session(MeetAsk::Ready, told[0].session), false);
        b.replies_to(g);
        const MeetReply r = b.ask(g, about_session(MeetAsk::Relay, told[0].session));
        EXPECT_EQ(r.kind, i == 0 ? MeetTell::RelayReady : MeetTell::Refusal) << i;
    }
    EXPECT_EQ(b.server.relays, 1u);
}

// Guessers from more addresses than the table counts: the least recently
// seen are forgotten, never a new address refused; the latest are still held.
TEST(MeetServer, AFullTableOfCountedJoinsLocksOutNoNewAddress)
{
    MeetLimits small;
    small.tracked_ips = 16;
    Bench b(small);
    const std::string code = registered_code(b, host, host_lan);
    const int tries = static_cast<int>(small.join_tries);
    auto guesser = [](uint32_t i) { return MeetAddress{0x0d000000 + (i << 8), 4000}; };
    for (uint32_t i = 0; i < 40; i++) {
        for (int t = 0; t < tries; t++)
            b.ask(guesser(i), join_with("ZZZZZZ", {}));
        EXPECT_EQ(b.ask(guesser(i), join_with("ZZZZZZ", {})).refused, MeetRefused::TooManyTries)
            << i;
        EXPECT_LE(b.server.join_tries.size(), small.tracked_ips);
    }
    EXPECT_EQ(b.ask(guesser(39), join_with("ZZZZZZ", {})).refused, MeetRefused::TooManyTries);
    // A new player's join is counted like any other, and meets its host.
    b.ask(guest, join_with(code, guest_lan), false);
    const auto to_host = b.replies_to(host);
    ASSERT_EQ(to_host.size(), 1u);
    EXPECT_EQ(to_host[0].kind, MeetTell::Introduce);
    EXPECT_EQ(b.server.join_tries.size(), small.tracked_ips);
}

// No one address and no one /24 holds more than its share of the codes or
// the relays: the rest stays for everybody else.
TEST(MeetServer, AnAddressAndANetworkHoldOnlyTheirShare)
{
    MeetLimits small;
    small.codes = 40;
    small.codes_per_ip = 4;
    small.codes_per_net = 10;
    Bench b(small);
    auto at = [](uint32_t net, uint32_t ip, uint16_t port) {
        return MeetAddress{0x0e000000 + (net << 8) + ip, port};
    };
    int given = 0;
    for (uint32_t ip = 1; ip <= 5; ip++)
        for (uint16_t port = 1; port <= 6; port++)
            given += b.ask(at(0, ip, port), register_with({})).kind == MeetTell::Registered;
    EXPECT_EQ(given, 10) << "one /24";
    given = 0;
    for (uint16_t port = 1; port <= 6; port++)
        given += b.ask(at(1, 1, port), register_with({})).kind == MeetTell::Registered;
    EXPECT_EQ(given, 4) << "one address";
    // A host elsewhere still gets a code; one let go makes room in its /24.
    EXPECT_EQ(b.ask(host, register_with(host_lan)).kind, MeetTell::Registered);
    b.ask(at(0, 1, 1), ask_of(MeetAsk::Release), false);
    EXPECT_EQ(b.ask(at(0, 5, 6), register_with({})).kind, MeetTell::Registered);

    // Relays: each counts for both members' addresses and /24s.
    MeetLimits relays;
    relays.relays_per_ip = 2;
    relays.relays_per_net = 3;
    Bench r(relays);
    auto relay_of = [&](const MeetAddress &h, const MeetAddress &g) {
        const std::string code = registered_code(r, h, {});
        r.ask(g, join_with(code, {}), false);
        const auto told = r.replies_to(h);
        if (told.empty())
            return MeetTell::Challenge;
        r.ask(h, about_session(MeetAsk::Ready, told[0].session), false);
        r.replies_to(g);
        const MeetReply asked = r.ask(g, about_session(MeetAsk::Relay, told[0].session));
        r.replies_to(h);
        return asked.kind;
    };
    const MeetAddress a1 = at(2, 1, 1000), a2 = at(2, 2, 1000), a3 = at(2, 3, 1000);
    EXPECT_EQ(relay_of(a1, at(3, 1, 1)), MeetTell::RelayReady);
    EXPECT_EQ(relay_of({a1.ip, 1001}, at(4, 1, 1)), MeetTell::RelayReady);
    EXPECT_EQ(relay_of({a1.ip, 1002}, at(5, 1, 1)), MeetTell::Refusal) << "a1's third";
    EXPECT_EQ(relay_of(a2, at(6, 1, 1)), MeetTell::RelayReady);
    EXPECT_EQ(relay_of(a3, at(7, 1, 1)), MeetTell::Refusal) << "the /24's fourth";
    // Players elsewhere still get their relay.
    EXPECT_EQ(relay_of(at(8, 1, 1), at(9, 1, 1)), MeetTell::RelayReady);
    EXPECT_EQ(r.server.relays, 4u);
}

// Whatever comes from an address that has not sent a token back, the server
// never sends it more bytes than it sent.
TEST(MeetServer, NoStrangerIsSentMoreThanItSent)
{
    Bench b;
    const std::string code = registered_code(b, host, host_lan);
    std::vector<std::vector<uint8_t>> junk;
    for (const MeetAsk kind : {MeetAsk::Register, MeetAsk::Release, MeetAsk::Join, MeetAsk::Ready,
                               MeetAsk::Relay, MeetAsk::Probe}) {
        MeetRequest m = kind == MeetAsk::Join ? join_with(code, {}) : about_session(kind, 1);
        m.token[0] = 0x55;  // a token the server never gave
        uint8_t bytes[max_meet_message_size];
        const size_t size = encode_meet_request(m, bytes, sizeof bytes);
        junk.emplace_back(bytes, bytes + size);
        std::vector<uint8_t> other_version(bytes, bytes + size);
        other_version[4] = 9;
        junk.push_back(other_version);
        for (size_t cut = 0; cut < size; cut++)
            junk.emplace_back(bytes, bytes + cut);
    }
    for (int n = 0; n < 2000; n++) {
        std::vector<uint8_t> bytes(static_cast<size_t>(n % 60));
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = static_cast<uint8_t>(n * 31 + i * 7);
        if (n % 3 == 0 && bytes.size() >= 6)
            std::memcpy(bytes.data(), meet_marker, sizeof meet_marker);
        junk.push_back(bytes);
    }
    size_t in = 0;
    for (const auto &bytes : junk) {
        for (MeetPort port : {MeetPort::Meeting, MeetPort::Probe}) {
            b.datagram(stranger, bytes, port);
            in += bytes.size();
        }
    }
    size_t out = 0;
    for (const Sent &s : b.sent) {
        EXPECT_EQ(s.to, stranger);
        out += s.bytes.size();
    }
    EXPECT_LE(out, in);
    EXPECT_GT(out, 0u) << "the stranger was challenged";
    EXPECT_EQ(b.server.sessions.size(), 0u);
    EXPECT_EQ(b.server.registrations.size(), 1u);
    EXPECT_TRUE(b.replies_to(host).empty());
}

TEST(MeetServer, ProbesAreAnsweredOnEitherPortWithTheAddressSeen)
{
    Bench b;
    MeetRequest probe = ask_of(MeetAsk::Probe);
    probe.nonce[3] = 42;
    for (MeetPort port : {MeetPort::Meeting, MeetPort::Probe}) {
        b.request(guest, probe, port);
        ASSERT_EQ(b.sent.size(), 1u);
        EXPECT_EQ(b.sent[0].port, port);
        const auto told = b.replies_to(guest);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].kind, MeetTell::Seen);
        EXPECT_EQ(told[0].seen, guest);
        EXPECT_EQ(told[0].nonce[3], 42);
    }
    // The probe port takes nothing else, token or not.
    b.request(guest, register_with({}), MeetPort::Probe);
    EXPECT_TRUE(b.sent.empty());
}

TEST(MeetServer, ATokenIsTheAddresssAndLastsItsWindows)
{
    Bench b;
    b.request(host, register_with({}));
    const MeetReply challenge = b.replies_to(host).at(0);
    // Sent back from another address, it is no good.
    MeetRequest m = register_with({});
    std::memcpy(m.token, challenge.token, meet_token_size);
    b.request(stranger, m);
    EXPECT_EQ(b.replies_to(stranger).at(0).kind, MeetTell::Challenge);
    // From its own, within its time, it is; after two windows, not.
    b.request(host, m);
    EXPECT_EQ(b.replies_to(host).at(0).kind, MeetTell::Registered);
    b.now += 2 * token_window_ms;
    b.request(host, m);
    EXPECT_EQ(b.replies_to(host).at(0).kind, MeetTell::Challenge);
}

// The tokens' hash is SipHash-2-4: the reference implementation's vectors
// for the key 00..0f and the messages of 0 and 8 bytes 00, 01, ...
TEST(MeetServer, TheTokensHashIsSipHash)
{
    const TokenKey key = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    const uint64_t eight_bytes = 0x0706050403020100ull;
    EXPECT_EQ(keyed_hash(key, nullptr, 0), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(keyed_hash(key, &eight_bytes, 1), 0x93f5f5799a932462ull);
}

}  // namespace
