#include "net/session.h"

#include <algorithm>
#include <climits>

namespace {

void note_acknowledged(Session &s, int32_t acknowledged, uint32_t now_ms)
{
    if (acknowledged <= s.acknowledged_by_other)
        return;
    s.acknowledged_by_other = acknowledged;
    const int32_t step = acknowledged - 1;
    if (step < s.rollback.local_given - input_window || step >= s.rollback.local_given)
        return;
    const int ms = static_cast<int>(now_ms - s.given_at_ms[step % input_window]);
    s.least_trip_ms = std::min(s.least_trip_ms, ms);
    // The first samples count at once: a match does not wait a second to
    // know its link.
    if (s.round_trip_ms == 0 || ms < s.round_trip_ms)
        s.round_trip_ms = ms;
}

void compare_sums(Session &s)
{
    const Rollback &r = s.rollback;
    if (s.their_sum_step < 0 || s.their_sum_step > r.confirmed.step)
        return;
    if (s.their_sum_step > r.confirmed.step - input_window &&
        confirmed_checksum(r, s.their_sum_step) != s.their_sum)
        s.out_of_step = true;
    s.their_sum_step = -1;
}

// As GGPO's time sync: both sides should give their inputs at the same
// moment. This side's lead is its inputs given less the other's, which are
// half a round trip old when they come; averaged over a second, a side ahead
// sits out half its lead (the other, behind by as much, does nothing), so the
// two meet in the middle without either stalling at the guessing limit.
void keep_in_time(Session &s)
{
    const int half_trip = s.round_trip_ms * 60 / 2000;
    s.advantage_sum += s.rollback.local_given - (s.remote_given + half_trip);
    if (++s.advantage_looks < time_sync_every)
        return;
    const int average = s.advantage_sum / s.advantage_looks;
    if (s.early_looks < early_seconds)
        s.early_leads[s.early_looks++] = average;
    s.advantage_sum = 0;
    s.advantage_looks = 0;
    if (average >= 2)
        s.ticks_to_sit_out = average / 2;
    // The trip of the last second, so that a link grown slower counts.
    if (s.least_trip_ms != INT_MAX)
        s.round_trip_ms = s.least_trip_ms;
    s.least_trip_ms = INT_MAX;
}

void send(Session &s, const Message &m, bool reliable)
{
    s.link.send(s.link.state, m, reliable);
}

// The Leave: the steps this side confirmed, and of its own inputs before
// them those the other has not acknowledged, as far as they are still kept.
Message leave_message(const Session &s)
{
    const Rollback &r = s.rollback;
    Message bye = {};
    bye.kind = MessageKind::Leave;
    bye.step = s.left_at;
    const int32_t first = std::max({s.acknowledged_by_other, r.local_given - input_window + 1,
                                    s.left_at - max_inputs_per_message, 0});
    bye.count = std::max(0, s.left_at - first);
    bye.first_step = s.left_at - bye.count;
    for (int i = 0; i < bye.count; i++)
        bye.inputs[i] = local_input(r, bye.first_step + i);
    return bye;
}

}  // namespace

void start_session(Session &s, int local_side, uint32_t seed, const Link &link, uint32_t now_ms)
{
    s = Session{};
    start_rollback(s.rollback, local_side, seed);
    s.link = link;
    s.next_sum_step = checksum_every;
    s.their_sum_step = -1;
    s.least_trip_ms = INT_MAX;
    s.heard_at_ms = now_ms;
    s.looked_at_ms = now_ms;
    s.sent_at_ms = now_ms;
    s.left_at = -1;
    s.other_left_at = -1;
}

SessionEnd take_messages(Session &s, uint32_t now_ms)
{
    // After a stall of this side's own, the other's words of that time are
    // still to be read (some ENet versions fail a call that reads too many at
    // once): the silence is judged at the next look.
    const bool after_own_stall = now_ms - s.looked_at_ms > own_stall_ms;
    s.looked_at_ms = now_ms;
    Message m;
    LinkEvent event;
    while ((event = s.link.take(s.link.state, m)) != LinkEvent::None) {
        if (event == LinkEvent::Closed)
            return SessionEnd::Lost;
        if (event == LinkEvent::Returned) {
            // What the old connection still held is gone with it: the pause
            // as it stands, and the inputs not yet acknowledged, again.
            say_paused(s, s.paused);
            send_inputs(s, now_ms);
            continue;
        }
        if (event != LinkEvent::Message)
            continue;
        switch (m.kind) {
        case MessageKind::Inputs:
            for (int i = 0; i < m.count; i++)
                add_remote_input(s.rollback, m.first_step + i, m.inputs[i]);
            note_acknowledged(s, m.acknowledged, now_ms);
            s.remote_given = std::max(s.remote_given, m.first_step + m.count);
            s.other_confirmed = std::max(s.other_confirmed, m.confirmed);
            s.heard_at_ms = now_ms;
            break;
        case MessageKind::Checksum:
            s.their_sum_step = m.step;
            s.their_sum = m.checksum;
            break;
        case MessageKind::Leave:
            for (int i = 0; i < m.count; i++)
                add_remote_input(s.rollback, m.first_step + i, m.inputs[i]);
            if (s.other_left_at < 0)
                s.other_left_at = m.step;
            return SessionEnd::OtherLeft;
        case MessageKind::Pause:
            s.paused = m.paused;
            break;
        default:
            break;
        }
    }
    compare_sums(s);
    if (s.out_of_step)
        return SessionEnd::OutOfStep;
    if (!after_own_stall && now_ms - s.heard_at_ms >= silence_lost_ms)
        return SessionEnd::Lost;
    return SessionEnd::None;
}

void send_inputs(Session &s, uint32_t now_ms)
{
    // The inputs the other side has not acknowledged, oldest first, as many
    // as one message holds; with none, the latest again, so that the other
    // side still hears this one.
    const Rollback &r = s.rollback;
    Message m = {};
    m.kind = MessageKind::Inputs;
    m.first_step = std::max(s.acknowledged_by_other, r.local_given - max_inputs_per_message);
    m.first_step = std::min(m.first_step, r.local_given - 1);
    if (m.first_step < 0)
        return;
    m.count = r.local_given - m.first_step;
    for (int i = 0; i < m.count; i++)
        m.inputs[i] = local_input(r, m.first_step + i);
    m.acknowledged = r.remote_in_order;
    m.confirmed = r.confirmed.step;
    send(s, m, false);
    s.sent_at_ms = now_ms;
}

bool sit_out_tick(Session &s, uint32_t now_ms)
{
    if (s.ticks_to_sit_out <= 0)
        return false;
    s.ticks_to_sit_out--;
    send_inputs(s, now_ms);
    return true;
}

bool wants_own_input(const Session &s)
{
    return s.rollback.local_given <= s.rollback.match.step;
}

void give_own_input(Session &s, uint8_t bits, uint32_t now_ms)
{
    const int32_t step = s.rollback.local_given;
    if (add_local_input(s.rollback, bits))
        s.given_at_ms[step % input_window] = now_ms;
}

void run_session_step(Session &s, uint32_t now_ms)
{
    if (run_next_step(s.rollback) == NextStep::Ran)
        keep_in_time(s);
    send_inputs(s, now_ms);
}

void send_checksums(Session &s)
{
    while (s.next_sum_step <= s.rollback.confirmed.step) {
        Message m = {};
        m.kind = MessageKind::Checksum;
        m.step = s.next_sum_step;
        m.checksum = confirmed_checksum(s.rollback, m.step);
        send(s, m, true);
        s.next_sum_step += checksum_every;
    }
}

void say_paused(Session &s, bool paused)
{
    s.paused = paused;
    Message m = {};
    m.kind = MessageKind::Pause;
    m.paused = paused;
    send(s, m, true);
}

void keep_heard(Session &s, uint32_t now_ms)
{
    if (now_ms - s.sent_at_ms >= heartbeat_every_ms)
        send_inputs(s, now_ms);
}

void say_leaving(Session &s)
{
    if (s.left_at < 0)
        s.left_at = s.rollback.confirmed.step;
    send(s, leave_message(s), true);
}

void say_leaving_again(Session &s)
{
    send(s, leave_message(s), false);
}

int32_t steps_both_confirmed(const Session &s)
{
    return std::min(s.rollback.confirmed.step, s.other_confirmed);
}

int32_t steps_kept_at_leaving(Session &s)
{
    Rollback &r = s.rollback;
    int32_t kept = r.confirmed.step;
    if (s.left_at >= 0 || s.other_left_at >= 0)
        kept = std::min(s.left_at >= 0 ? s.left_at : INT32_MAX,
                        s.other_left_at >= 0 ? s.other_left_at : INT32_MAX);
    // The other's Leave brought its inputs of them; this side has given its
    // own, or the other could not have confirmed them. A step or two a turn,
    // and never more turns than a window's worth.
    for (int turn = 0; r.confirmed.step < kept && turn < 2 * input_window; turn++)
        run_next_step(r);
    return std::min(kept, r.confirmed.step);
}

bool other_has_every_input(const Session &s)
{
    return s.acknowledged_by_other >= s.rollback.confirmed.step;
}

bool other_side_quiet(const Session &s, uint32_t now_ms)
{
    return now_ms - s.heard_at_ms > quiet_after_ms;
}

int quiet_seconds_left(const Session &s, uint32_t now_ms)
{
    const uint32_t quiet = now_ms - s.heard_at_ms;
    if (quiet >= silence_lost_ms)
        return 0;
    return static_cast<int>((silence_lost_ms - quiet + 999) / 1000);
}
