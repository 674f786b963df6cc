// Two sides of a network session over a simulated link and clock: a link
// that delays, jitters, loses, reorders and repeats datagrams, each message
// through the wire format both ways; and a side's step log as the game
// writes it. Shared by the session's tests and the recorded baseline.
#pragma once

#include "net/session.h"
#include "scripted_player.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

struct LinkCase {
    const char *name;
    int delay_ms;      // one way
    int jitter_ms;     // up to this much more, which reorders
    int loss_percent;  // of the unreliable messages; the reliable ones come, late
    int repeat_percent;
    int late_start_ticks;  // the guest starts this many ticks after the host
};

struct Flying {
    uint32_t arrives_ms;
    uint32_t order;
    std::vector<uint8_t> bytes;
};

// One direction of the link: what is on its way to a side.
struct Wire {
    LinkCase link;
    std::mt19937 *chance;
    const uint32_t *clock_ms;
    std::deque<Flying> *to_other;  // the other side's inbox
    std::deque<Flying> inbox;
    uint32_t order = 0;
    bool open = true;
    // A firewall between the two until then: what is sent meanwhile is
    // lost, a reliable message comes once it is over (ENet sends it again).
    uint32_t silent_until_ms = 0;
    // Looks that find nothing though something waits, as a failed call of
    // ENet's service reads nothing.
    int failing_takes = 0;
};

void wire_send(void *state, const Message &message, bool reliable);
LinkEvent wire_take(void *state, Message &message);
void wire_drop(void *);

struct Pair {
    LinkCase link;
    std::mt19937 chance{7};
    uint32_t clock_ms = 0;
    Wire wires[2];
    Session sides[2];

    explicit Pair(const LinkCase &l) : link(l)
    {
        for (int s = 0; s < 2; s++) {
            wires[s].link = l;
            wires[s].chance = &chance;
            wires[s].clock_ms = &clock_ms;
            wires[s].to_other = &wires[1 - s].inbox;
        }
    }

    Link link_of(int side) { return Link{&wires[side], wire_send, wire_take, wire_drop}; }

    void start(int side, uint32_t seed)
    {
        start_session(sides[side], side == 0 ? Left : Right, seed, link_of(side), clock_ms);
    }
};

uint32_t tick_ms(int tick);

// A side's step log as the game writes it: a line for each step, its
// inputs and the checksum after it, written as the session allows.
struct StepLog {
    std::vector<std::string> lines;
    int32_t logged = 0;

    void write_to(const Rollback &r, int32_t upto);
};

// One tick of a side in play, its player's input given and its log written.
SessionEnd play_tick(Pair &pair, int s, ScriptedPlayer &player, StepLog &log);
