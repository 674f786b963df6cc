// What bolvex-meet knows and does, apart from its sockets: each datagram that
// reaches one of its two ports is handed in with the time, and what to send
// comes out through a sink, so that tests drive it with a clock of their own.
//
// It holds, in memory only and each up to a bound: the codes of the hosts
// that keep registering, the sessions of a guest and a host, and how often
// each address has tried a code. A session relays the two members' datagrams
// to each other once either asks, and to no one else.
#pragma once

#include "meet/token.h"
#include "net/link.h"
#include "net/meet_messages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

enum class MeetPort { Meeting, Probe };

// Each table's share that one IP address, or one /24 network, may hold: so
// many addresses cannot fill one, and players who share a carrier's address
// still find room.
struct MeetLimits {
    size_t codes = 4096;
    size_t codes_per_ip = 32;
    size_t codes_per_net = 256;  // one /24
    size_t sessions = 1024;
    size_t relays = 256;
    size_t relays_per_ip = 8;           // a relay counts for each member's address
    size_t relays_per_net = 16;         // and each member's /24
    size_t tracked_ips = 8192;          // addresses whose joins are counted
    uint16_t code_lifetime_s = 30;      // a code unregistered this long is gone
    uint64_t host_answer_ms = 2000;     // a host that does not say Ready in this is silent
    uint64_t introduce_again_ms = 250;  // the host's Introduce sent again until Ready
    uint16_t guest_wait_ms = 300;       // after the host's probes: then the guest connects
    uint64_t punch_time_ms = 30000;     // a session that never relays ends after this
    // A member silent this long ends its relay. The game waits out any
    // silence short of silence_lost_ms and comes back through the relay: the
    // relay waits longer, so that the game decides.
    uint64_t relay_idle_ms = silence_lost_ms + 5000;
    uint32_t relay_bytes_per_s = 16384;  // each session, both ways together
    // A match sends about 3,600 bytes a second each way: a relay whose member
    // sends less than this in a window (the first one twice as long, for the
    // connection and the greeting) carries no match, and ends.
    uint64_t relay_window_ms = 5000;
    uint32_t relay_least_bytes = 2560;
    // A member that sends nothing for this long is silent, not trickling (a
    // match sends every 50 ms, in a pause too). Its window asks the least
    // bytes only for the time it was heard, and the silence is drawn from
    // the relay's store, which each window carried in full (both members at
    // least the least bytes, neither silent) fills by its length, up to
    // relay_idle_ms: a relay is silent at most as long as it carried a match.
    uint64_t relay_gap_ms = 2000;
    // A member's tagged datagram from a new address moves it there once its
    // old address has been silent this long (its router gave it another port).
    uint64_t member_moves_after_ms = 1000;
    uint64_t relay_ready_again_ms = 250;  // until the member's first tagged datagram
    size_t longest_relayed = 1400;        // ENet's MTU: no datagram of the game is longer
    double join_tries = 6;                // joins an address may make at once,
    uint64_t join_try_every_ms = 5000;    // and one more each this long
};

struct MeetFigures {
    uint64_t received = 0, received_bytes = 0;
    uint64_t sent = 0, sent_bytes = 0;
    uint64_t dropped = 0;     // neither a request of ours nor a session's datagram
    uint64_t challenged = 0;  // requests without a good token
    uint64_t relayed = 0, relayed_bytes = 0;
    uint64_t relay_over_bound = 0;   // a session's datagrams past its bytes a second, or too long
    uint64_t untagged = 0;           // from a member's address without its tag: forged or stale
    uint64_t moved = 0;              // members who came back from another address
    uint64_t held_for_unproven = 0;  // relayed datagrams past a moved member's credit
    uint64_t relays_unused = 0;      // relays ended for carrying no match
    uint64_t silences_waited = 0;    // windows a relay waited out a member's silence in
    uint64_t refused = 0;
};

struct Registration {
    std::string code;
    MeetAddress host, lan;
    uint64_t expires_ms;
};

enum class SessionState { AwaitingHost, Introduced, Relaying };

struct Session {
    uint32_t id;
    std::string code;
    MeetAddress host, host_lan, guest, guest_lan;
    SessionState state;
    uint64_t started_ms, introduced_ms, last_relayed_ms, next_introduce_ms;
    double relay_allowance;  // bytes it may still relay now
    uint64_t allowance_ms;   // when the allowance was last topped up
    // Each member's tag (docs/meeting.md: in the checksum field of ENet's
    // header), what the member sent in this window, when it last sent
    // (tagged), and whether it has yet.
    uint32_t host_tag, guest_tag;  // the tag's bytes as one number, never 0
    uint64_t window_started_ms, window_ends_ms;
    uint32_t host_bytes, guest_bytes;
    uint64_t host_heard_ms, guest_heard_ms;
    // Each member's silence in this window, and the silence the relay may
    // still wait out (docs/meeting.md).
    uint64_t host_silent_ms, guest_silent_ms;
    uint64_t silence_store_ms;
    bool host_tagged, guest_tagged;
    uint64_t next_ready_ms;
    // A member that moved has shown its tag, not yet a token from its new
    // address: it is sent no more relayed bytes than it sent from there.
    bool host_unproven, guest_unproven;
    uint32_t host_credit, guest_credit;
};

// An address whose joins are counted, in a table of fixed size, most recently
// seen first: when it is full, the least recently seen gives way, so that
// counting many addresses locks out none.
struct JoinTries {
    uint32_t ip;
    double left;
    uint64_t at_ms;
    uint32_t newer, older;  // in the table; no_entry at either end
};

using MeetSink = std::function<void(MeetPort from_port, const MeetAddress &to, const uint8_t *data,
                                    size_t size)>;
using MeetRandom = std::function<void(uint8_t *out, size_t size)>;

struct MeetServer {
    MeetLimits limits;
    TokenKey key;
    MeetRandom random;
    MeetSink send;
    std::unordered_map<uint64_t, Registration> registrations;  // by host address
    std::unordered_map<std::string, uint64_t> code_holders;    // code to host address
    std::unordered_map<uint32_t, size_t> codes_of_ip;
    std::unordered_map<uint32_t, Session> sessions;     // by id
    std::unordered_map<uint64_t, uint32_t> session_of;  // member address to session
    size_t relays = 0;
    std::unordered_map<uint32_t, size_t> codes_of_net;  // by /24
    std::unordered_map<uint32_t, size_t> relays_of_ip, relays_of_net;
    std::unordered_map<uint32_t, uint32_t> session_of_tag;  // a member's tag to its session
    std::vector<JoinTries> join_table;                      // tracked_ips entries at most
    std::unordered_map<uint32_t, uint32_t> join_tries;      // IP address to its entry
    uint32_t newest_try = 0, oldest_try = 0;
    MeetFigures figures;
};

// A server with its token key drawn from random.
void start_meet_server(MeetServer &server, const MeetLimits &limits, MeetRandom random,
                       MeetSink send);

// A datagram that reached a port, from an address, at a time.
void meet_datagram(MeetServer &server, uint64_t now_ms, MeetPort port, const MeetAddress &from,
                   const uint8_t *data, size_t size);

// What is due by the time: Introduces sent again, silent hosts told to their
// guests, codes and sessions past their time let go. Called every few
// hundredths of a second.
void meet_tick(MeetServer &server, uint64_t now_ms);

uint64_t packed_address(const MeetAddress &a);
