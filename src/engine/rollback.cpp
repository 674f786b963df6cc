#include "engine/rollback.h"

namespace {

int slot(int32_t step)
{
    return static_cast<int>(static_cast<uint32_t>(step) % input_window);
}

int remote_side(const Rollback &rollback)
{
    return rollback.local_side == Left ? Right : Left;
}

bool remote_known(const Rollback &rollback, int32_t step)
{
    return step < rollback.remote_in_order || rollback.known[remote_side(rollback)][slot(step)];
}

// The remote input a step runs with: the real one when known, else the
// latest known in order (none held before the first).
uint8_t remote_for(const Rollback &rollback, int32_t step)
{
    if (remote_known(rollback, step))
        return rollback.inputs[remote_side(rollback)][slot(step)];
    return rollback.latest_remote;
}

StepResult run_step(MatchRecord &match, const Rollback &rollback, uint8_t remote,
                    StepSounds &sounds)
{
    const StepInput local = input_of_bits(rollback.inputs[rollback.local_side][slot(match.step)]);
    const StepInput other = input_of_bits(remote);
    return rollback.local_side == Left ? step_match(match, local, other, sounds)
                                       : step_match(match, other, local, sounds);
}

void note_confirmed(Rollback &rollback)
{
    rollback.confirmed_sums[slot(rollback.confirmed.step)] = match_checksum(rollback.confirmed);
}

// Every input before and of the match's next step known: what it decides is
// what both sides will see.
bool next_step_sure(const Rollback &rollback)
{
    return rollback.confirmed.step == rollback.match.step &&
           remote_known(rollback, rollback.match.step);
}

// The next step of the match on what is known and guessed, kept unless it
// would decide on a guess what only real inputs may: a life, the lives
// message, the end.
bool try_next_step(Rollback &rollback, StepSounds &sounds)
{
    const int32_t step = rollback.match.step;
    const bool sure = next_step_sure(rollback);
    // The end is the last step both sides run.
    if (rollback.match.phase == MatchPhase::Over)
        return false;
    // The lives message waits for the side that missed alone: there the
    // other side's input changes nothing, so a guess of it is as good as the
    // real one, and the message runs as fast as play. Elsewhere it waits.
    const bool guess_changes_nothing = rollback.match.phase == MatchPhase::LivesMessage &&
                                       rollback.match.missed == rollback.local_side;
    if (!sure && rollback.match.phase != MatchPhase::Playing && !guess_changes_nothing)
        return false;
    MatchRecord next = rollback.match;
    const uint8_t remote = remote_for(rollback, step);
    const StepResult result = run_step(next, rollback, remote, sounds);
    if (!sure && result != NoMiss)
        return false;
    rollback.match = next;
    rollback.guessed[slot(step)] = remote;
    if (sure) {
        rollback.confirmed = next;
        note_confirmed(rollback);
    }
    return true;
}

// The confirmed match runs on as far as both inputs are known, its sounds
// unheard: they were heard, or not, when the match first ran those steps.
void confirm_known_steps(Rollback &rollback)
{
    while (rollback.confirmed.step < rollback.match.step &&
           remote_known(rollback, rollback.confirmed.step)) {
        const int32_t step = rollback.confirmed.step;
        StepSounds unheard = {};
        run_step(rollback.confirmed, rollback, rollback.inputs[remote_side(rollback)][slot(step)],
                 unheard);
        note_confirmed(rollback);
    }
}

void go_back_if_wrong(Rollback &rollback)
{
    if (rollback.wrong_from < 0)
        return;
    rollback.wrong_from = -1;
    const int32_t reached = rollback.match.step;
    rollback.match = rollback.confirmed;
    StepSounds unheard = {};
    while (rollback.match.step < reached && try_next_step(rollback, unheard)) {
        rollback.steps_run_again++;
        unheard.count = 0;
    }
}

}  // namespace

void start_rollback(Rollback &rollback, int local_side, uint32_t seed)
{
    rollback = Rollback{};
    rollback.local_side = local_side;
    rollback.wrong_from = -1;
    start_network_match(rollback.match, seed);
    rollback.confirmed = rollback.match;
    note_confirmed(rollback);
}

bool add_local_input(Rollback &rollback, uint8_t bits)
{
    if (rollback.local_given - rollback.confirmed.step >= input_window)
        return false;
    rollback.inputs[rollback.local_side][slot(rollback.local_given++)] = bits & net_input_mask;
    return true;
}

uint8_t local_input(const Rollback &rollback, int32_t step)
{
    return input_of(rollback, rollback.local_side, step);
}

uint8_t input_of(const Rollback &rollback, int side, int32_t step)
{
    return rollback.inputs[side][slot(step)];
}

bool add_remote_input(Rollback &rollback, int32_t step, uint8_t bits)
{
    if ((bits & ~net_input_mask) != 0 || step < 0)
        return false;
    if (remote_known(rollback, step) || step < rollback.confirmed.step)
        return true;
    // A slot serves steps a window apart; the oldest still needed is the
    // confirmed step's.
    if (step >= rollback.confirmed.step + input_window)
        return false;
    const int side = remote_side(rollback);
    rollback.inputs[side][slot(step)] = bits;
    rollback.known[side][slot(step)] = true;
    while (rollback.known[side][slot(rollback.remote_in_order)]) {
        rollback.known[side][slot(rollback.remote_in_order)] = false;
        rollback.latest_remote = rollback.inputs[side][slot(rollback.remote_in_order)];
        rollback.remote_in_order++;
    }
    if (step < rollback.match.step && rollback.guessed[slot(step)] != bits &&
        (rollback.wrong_from < 0 || step < rollback.wrong_from))
        rollback.wrong_from = step;
    return true;
}

NextStep run_next_step(Rollback &rollback)
{
    go_back_if_wrong(rollback);
    confirm_known_steps(rollback);
    NextStep outcome = NextStep::Ran;
    const int32_t step = rollback.match.step;
    if (step >= rollback.local_given) {
        outcome = NextStep::NoLocalInput;
    } else if (step - rollback.confirmed.step >= max_steps_ahead) {
        outcome = NextStep::TooFarAhead;
    } else {
        StepSounds made = {};
        if (try_next_step(rollback, made)) {
            // A step first run after its sounds' turn has passed (the match
            // went back past it) stays silent.
            if (step >= rollback.effects_taken)
                rollback.effects[slot(step)] = made;
        } else {
            outcome = NextStep::WaitsForTheOther;
        }
    }
    return outcome;
}

uint32_t confirmed_checksum(const Rollback &rollback, int32_t step)
{
    return rollback.confirmed_sums[slot(step)];
}

int take_effects(Rollback &rollback, Effect *out, int room)
{
    // Sounds a window old were never taken in time: they are gone.
    if (rollback.effects_taken < rollback.match.step - input_window)
        rollback.effects_taken = rollback.match.step - input_window;
    int taken = 0;
    while (rollback.effects_taken < rollback.match.step) {
        const StepSounds &made = rollback.effects[slot(rollback.effects_taken)];
        if (taken + made.count > room)
            break;
        for (int i = 0; i < made.count; i++)
            out[taken++] = made.list[i];
        rollback.effects_taken++;
    }
    return taken;
}
