#include "simulated_link.h"

#include <gtest/gtest.h>

void wire_send(void *state, const Message &message, bool reliable)
{
    Wire &w = *static_cast<Wire *>(state);
    uint8_t bytes[max_message_size];
    const size_t size = encode_message(message, bytes, sizeof bytes);
    ASSERT_GT(size, 0u);
    if (*w.clock_ms < w.silent_until_ms) {
        if (reliable)
            w.to_other->push_back({w.silent_until_ms + w.link.delay_ms, w.order++,
                                   std::vector<uint8_t>(bytes, bytes + size)});
        return;
    }
    int copies = 1 + (static_cast<int>((*w.chance)() % 100) < w.link.repeat_percent);
    if (!reliable && static_cast<int>((*w.chance)() % 100) < w.link.loss_percent)
        copies--;
    // A reliable message lost is sent again a round trip later.
    const uint32_t resent = reliable && static_cast<int>((*w.chance)() % 100) < w.link.loss_percent
                                ? 2 * w.link.delay_ms
                                : 0;
    for (int c = 0; c < copies; c++) {
        const uint32_t jitter = w.link.jitter_ms ? (*w.chance)() % (w.link.jitter_ms + 1) : 0;
        // Reliable messages keep their order, as ENet's do.
        const uint32_t at = *w.clock_ms + w.link.delay_ms + resent + (reliable ? 0 : jitter);
        w.to_other->push_back({at, w.order++, std::vector<uint8_t>(bytes, bytes + size)});
    }
}

LinkEvent wire_take(void *state, Message &message)
{
    Wire &w = *static_cast<Wire *>(state);
    if (w.failing_takes > 0) {
        w.failing_takes--;
        return LinkEvent::None;
    }
    auto due = w.inbox.end();
    for (auto it = w.inbox.begin(); it != w.inbox.end(); ++it)
        if (it->arrives_ms <= *w.clock_ms &&
            (due == w.inbox.end() || it->arrives_ms < due->arrives_ms ||
             (it->arrives_ms == due->arrives_ms && it->order < due->order)))
            due = it;
    if (due == w.inbox.end())
        return LinkEvent::None;
    const bool ours = decode_message(due->bytes.data(), due->bytes.size(), message);
    w.inbox.erase(due);
    return ours ? LinkEvent::Message : LinkEvent::Dropped;
}

void wire_drop(void *) {}

uint32_t tick_ms(int tick)
{
    return static_cast<uint32_t>(tick * 1000 / 60);
}

void StepLog::write_to(const Rollback &r, int32_t upto)
{
    ASSERT_LE(upto, r.confirmed.step) << "a step not confirmed was to be logged";
    ASSERT_GE(logged, r.confirmed.step - input_window + 1) << "steps fell out of the window";
    for (; logged < upto; logged++)
        lines.push_back(std::to_string(logged) + " " + std::to_string(input_of(r, Left, logged)) +
                        " " + std::to_string(input_of(r, Right, logged)) + " " +
                        std::to_string(confirmed_checksum(r, logged + 1)));
}

// One tick of a side in play, its player's input given and its log written.
SessionEnd play_tick(Pair &pair, int s, ScriptedPlayer &player, StepLog &log)
{
    Session &side = pair.sides[s];
    const SessionEnd end = take_messages(side, pair.clock_ms);
    if (end != SessionEnd::None)
        return end;
    if (!sit_out_tick(side, pair.clock_ms)) {
        if (wants_own_input(side))
            give_own_input(side, player.next(), pair.clock_ms);
        run_session_step(side, pair.clock_ms);
    }
    send_checksums(side);
    Effect sounds[64];
    take_effects(side.rollback, sounds, 64);
    log.write_to(side.rollback, steps_both_confirmed(side));
    return SessionEnd::None;
}
