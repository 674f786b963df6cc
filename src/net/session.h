// What the two sides of a network match do between them, over a link: each
// side's inputs to the other and their acknowledgements, the checksums they
// compare, the time sync, the pause both share, and the words that end a
// match. Time is given in milliseconds by the caller, so that a test runs a
// session on a simulated link and clock. The screens, the keys and the step
// log are the caller's.
#pragma once

#include "engine/rollback.h"
#include "net/link.h"

#include <cstdint>

// Steps between the checksums the sides compare.
const int checksum_every = 60;
// Steps between two looks at which side runs ahead.
const int time_sync_every = 60;
// No inputs from the other side for this long: the player is told so.
const uint32_t quiet_after_ms = 500;
// A look at the link this long after the last: this side's own loop did not
// run meanwhile (a stopped process, a busy machine), and what the other side
// sent waits unread; its silence is judged only at a look that follows a
// look, once everything that waited has been read.
const uint32_t own_stall_ms = 1000;
// In a pause no step runs; the latest input again, this often, keeps each
// side hearing the other.
const uint32_t heartbeat_every_ms = 50;

// Seconds of the start whose lead the session keeps.
const int early_seconds = 15;

// Why a match ended from the other side's doing, or None while it goes on.
enum class SessionEnd { None, OtherLeft, Lost, OutOfStep };

struct Session {
    Rollback rollback;
    Link link;
    int32_t acknowledged_by_other;  // the other has this side's inputs before this step
    int32_t next_sum_step;
    int32_t their_sum_step;  // the other's latest checksum, or -1 once compared
    uint32_t their_sum;
    bool out_of_step;
    bool paused;  // by either player's P
    int32_t remote_given;  // the other side's inputs given, as its latest message said
    // Time sync: how far this side runs ahead of the other, summed over a
    // second, and the ticks it is to sit out for it.
    int advantage_sum;
    int advantage_looks;
    int ticks_to_sit_out;
    // The average lead of each of the first seconds, for the benchmark.
    int early_leads[early_seconds];
    int early_looks;
    // The round trip as the inputs measure it, from giving an input to the
    // other side's word that it has it: the least sample of the last second.
    // ENet's own figure starts far off on some versions and takes seconds to
    // settle.
    uint32_t given_at_ms[input_window];
    int round_trip_ms;
    int least_trip_ms;  // of the samples since the last look
    uint32_t heard_at_ms;  // the other side's inputs last came
    uint32_t looked_at_ms;  // the link was last read
    uint32_t sent_at_ms;
    int32_t other_confirmed;  // the steps the other has confirmed, as it last said
    // The steps the match is kept with, as this side's Leave named them and
    // as the other's did; -1 for none.
    int32_t left_at;
    int32_t other_left_at;
};

void start_session(Session &session, int local_side, uint32_t seed, const Link &link,
                   uint32_t now_ms);

// Takes everything that came; Lost also when nothing came from the other
// side for silence_lost_ms.
SessionEnd take_messages(Session &session, uint32_t now_ms);

// One tick of the clock. A side that runs ahead sits the tick out (true), and
// only sends; otherwise the caller gives its player's input if the session
// wants one, then runs the step.
bool sit_out_tick(Session &session, uint32_t now_ms);
bool wants_own_input(const Session &session);
void give_own_input(Session &session, uint8_t bits, uint32_t now_ms);
void run_session_step(Session &session, uint32_t now_ms);

// Each newly confirmed step's checksum to the other side, now and then.
void send_checksums(Session &session);

// P on this side: both pause, or both go on.
void say_paused(Session &session, bool paused);
// In a pause: the latest input again, now and then.
void keep_heard(Session &session, uint32_t now_ms);
// The player left: said reliably, then again unreliably a few times a moment
// apart (the caller's moments), so that a leaving whose reliable word takes
// too long on a bad link is still heard as a leaving, not as a silence. The
// Leave names the steps this side has confirmed, and carries this side's
// inputs of them that the other may not have yet.
void say_leaving(Session &session);
void say_leaving_again(Session &session);

// The steps both sides have confirmed: what either may log while the match
// goes on without ever going past where the other's Leave would end it.
int32_t steps_both_confirmed(const Session &session);
// Once either side has left, the steps the match is kept with by both: the
// fewer of the two named (both may leave at once), the confirmed match run
// on to them here when this side had not confirmed them all. With no Leave,
// this side's confirmed steps.
int32_t steps_kept_at_leaving(Session &session);
// After the end: this side's last inputs again, until the other has them all.
bool other_has_every_input(const Session &session);
void send_inputs(Session &session, uint32_t now_ms);

bool other_side_quiet(const Session &session, uint32_t now_ms);
// While the other side is quiet: the whole seconds left before the silence
// ends the match, rounded up.
int quiet_seconds_left(const Session &session, uint32_t now_ms);
