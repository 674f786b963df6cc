#include "engine/rollback.h"

namespace {

int slot(int32_t step)
{
    return static_cast<int>(static_cast<uint32_t>(step) % input_window);
}

int remote_side(const Rollback &session)
{
    return session.local_side == Left ? Right : Left;
}

bool remote_known(const Rollback &session, int32_t step)
{
    return step < session.remote_in_order || session.known[remote_side(session)][slot(step)];
}

// The remote input a step runs with: the real one when known, else the
// latest known in order (none held before the first).
uint8_t remote_for(const Rollback &session, int32_t step)
{
    if (remote_known(session, step))
        return session.inputs[remote_side(session)][slot(step)];
    return session.latest_remote;
}

StepResult run_step(MatchRecord &match, const Rollback &session, uint8_t remote, StepSounds &sounds)
{
    const StepInput local = input_of_bits(session.inputs[session.local_side][slot(match.step)]);
    const StepInput other = input_of_bits(remote);
    return session.local_side == Left ? step_match(match, local, other, sounds)
                                      : step_match(match, other, local, sounds);
}

void note_confirmed(Rollback &session)
{
    session.confirmed_sums[slot(session.confirmed.step)] = match_checksum(session.confirmed);
}

// Every input before and of the match's next step known: what it decides is
// what both sides will see.
bool next_step_sure(const Rollback &session)
{
    return session.confirmed.step == session.match.step &&
           remote_known(session, session.match.step);
}

// The next step of the match on what is known and guessed, kept unless it
// would decide on a guess what only real inputs may: a life, the lives
// message, the end.
bool try_next_step(Rollback &session, StepSounds &sounds)
{
    const int32_t step = session.match.step;
    const bool sure = next_step_sure(session);
    // The end is the last step both sides run.
    if (session.match.phase == MatchPhase::Over)
        return false;
    // The lives message waits for the side that missed alone: there the
    // other side's input changes nothing, so a guess of it is as good as the
    // real one, and the message runs as fast as play. Elsewhere it waits.
    const bool guess_changes_nothing = session.match.phase == MatchPhase::LivesMessage &&
                                       session.match.missed == session.local_side;
    if (!sure && session.match.phase != MatchPhase::Playing && !guess_changes_nothing)
        return false;
    MatchRecord next = session.match;
    const uint8_t remote = remote_for(session, step);
    const StepResult result = run_step(next, session, remote, sounds);
    if (!sure && result != NoMiss)
        return false;
    session.match = next;
    session.guessed[slot(step)] = remote;
    if (sure) {
        session.confirmed = next;
        note_confirmed(session);
    }
    return true;
}

// The confirmed match runs on as far as both inputs are known, its sounds
// unheard: they were heard, or not, when the match first ran those steps.
void confirm_known_steps(Rollback &session)
{
    while (session.confirmed.step < session.match.step &&
           remote_known(session, session.confirmed.step)) {
        const int32_t step = session.confirmed.step;
        StepSounds unheard = {};
        run_step(session.confirmed, session, session.inputs[remote_side(session)][slot(step)],
                 unheard);
        note_confirmed(session);
    }
}

void go_back_if_wrong(Rollback &session)
{
    if (session.wrong_from < 0)
        return;
    session.wrong_from = -1;
    const int32_t reached = session.match.step;
    session.match = session.confirmed;
    StepSounds unheard = {};
    while (session.match.step < reached && try_next_step(session, unheard)) {
        session.steps_run_again++;
        unheard.count = 0;
    }
}

}  // namespace

void start_rollback(Rollback &session, int local_side, uint32_t seed)
{
    session = Rollback{};
    session.local_side = local_side;
    session.wrong_from = -1;
    start_network_match(session.match, seed);
    session.confirmed = session.match;
    note_confirmed(session);
}

bool add_local_input(Rollback &session, uint8_t bits)
{
    if (session.local_given - session.confirmed.step >= input_window)
        return false;
    session.inputs[session.local_side][slot(session.local_given++)] = bits & net_input_mask;
    return true;
}

uint8_t local_input(const Rollback &session, int32_t step)
{
    return input_of(session, session.local_side, step);
}

uint8_t input_of(const Rollback &session, int side, int32_t step)
{
    return session.inputs[side][slot(step)];
}

bool add_remote_input(Rollback &session, int32_t step, uint8_t bits)
{
    if ((bits & ~net_input_mask) != 0 || step < 0)
        return false;
    if (remote_known(session, step) || step < session.confirmed.step)
        return true;
    // A slot serves steps a window apart; the oldest still needed is the
    // confirmed step's.
    if (step >= session.confirmed.step + input_window)
        return false;
    const int side = remote_side(session);
    session.inputs[side][slot(step)] = bits;
    session.known[side][slot(step)] = true;
    while (session.known[side][slot(session.remote_in_order)]) {
        session.known[side][slot(session.remote_in_order)] = false;
        session.latest_remote = session.inputs[side][slot(session.remote_in_order)];
        session.remote_in_order++;
    }
    if (step < session.match.step && session.guessed[slot(step)] != bits &&
        (session.wrong_from < 0 || step < session.wrong_from))
        session.wrong_from = step;
    return true;
}

NextStep run_next_step(Rollback &session)
{
    go_back_if_wrong(session);
    confirm_known_steps(session);
    NextStep outcome = NextStep::Ran;
    const int32_t step = session.match.step;
    if (step >= session.local_given) {
        outcome = NextStep::NoLocalInput;
    } else if (step - session.confirmed.step >= max_steps_ahead) {
        outcome = NextStep::TooFarAhead;
    } else {
        StepSounds made = {};
        if (try_next_step(session, made)) {
            // A step first run after its sounds' turn has passed (the match
            // went back past it) stays silent.
            if (step >= session.effects_taken)
                session.effects[slot(step)] = made;
        } else {
            outcome = NextStep::WaitsForTheOther;
        }
    }
    return outcome;
}

uint32_t confirmed_checksum(const Rollback &session, int32_t step)
{
    return session.confirmed_sums[slot(step)];
}

int take_effects(Rollback &session, Effect *out, int room)
{
    // Sounds a window old were never taken in time: they are gone.
    if (session.effects_taken < session.match.step - input_window)
        session.effects_taken = session.match.step - input_window;
    int taken = 0;
    while (session.effects_taken < session.match.step) {
        const StepSounds &made = session.effects[slot(session.effects_taken)];
        if (taken + made.count > room)
            break;
        for (int i = 0; i < made.count; i++)
            out[taken++] = made.list[i];
        session.effects_taken++;
    }
    return taken;
}
