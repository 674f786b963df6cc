// Rollback for a network match: each side runs its own player's input at
// once and guesses the other's (the last one it had, again); when the real
// input comes and the guess was wrong, it goes back to the last step whose
// inputs were all known and runs the steps since again. Both sides then show
// their own paddle at once and agree on every step.
#pragma once

#include "engine/effect.h"
#include "engine/match_step.h"

#include <cstdint>

// How far a side may run on guesses past the last step whose inputs it has
// all; then it waits for the other side.
const int max_steps_ahead = 8;
// Steps of inputs kept; a remote input further ahead than this is refused.
const int input_window = 64;
struct Rollback {
    int local_side;  // Left (the host's paddle) or Right (the guest's)
    // The match as far as it has run, on guesses where inputs are missing.
    MatchRecord match;
    // The match after every step whose inputs are both known: the one both
    // sides agree on, and where a wrong guess is gone back to.
    MatchRecord confirmed;
    uint8_t inputs[2][input_window];  // by side, by step modulo the window
    bool known[2][input_window];
    uint8_t guessed[input_window];  // what match ran with for the remote side
    int32_t local_given;            // local inputs given: steps 0 .. local_given-1
    int32_t remote_in_order;        // remote inputs known for every step before this
    uint8_t latest_remote;          // the input of step remote_in_order - 1
    int32_t wrong_from;             // the first step run on a wrong guess, or -1
    uint32_t confirmed_sums[input_window];  // the confirmed record's checksum after each step
    StepSounds effects[input_window];  // the sounds of a step as it was first run
    int32_t effects_taken;              // steps whose sounds were taken
    int32_t steps_run_again;            // over the whole match
};

enum class NextStep {
    Ran,
    NoLocalInput,      // the local input for it has not been given yet
    TooFarAhead,       // max_steps_ahead past the confirmed step
    WaitsForTheOther,  // it would decide on a guess what only the real input may
};

// A two-player network match from the host's seed (engine/match_record.h).
void start_rollback(Rollback &rollback, int local_side, uint32_t seed);

// The local player's input for the next step not yet given one. An input
// delay is as many neutral inputs given before play. False, and nothing kept,
// when a window's worth of them is already waiting for the other side.
bool add_local_input(Rollback &rollback, uint8_t bits);
uint8_t local_input(const Rollback &rollback, int32_t step);
// A side's input of a step it has given, of the last window of steps.
uint8_t input_of(const Rollback &rollback, int side, int32_t step);

// The other side's input for a step. A step already known or already
// confirmed changes nothing; false for a step too far ahead to keep or a
// byte no input can be (what a garbled or hostile peer sends).
bool add_remote_input(Rollback &rollback, int32_t step, uint8_t bits);

// Goes back first if a guess proved wrong, then runs the next step if it may.
// A step that would take a life, a step of the lives message on the side that
// did not miss, and any step after the match is over wait until every input
// before and of it is known: the lives and the screens never show a guess. Going back may stop
// short of where the match had run, at such a step. After the end no step
// runs, so both sides end on the same one.
NextStep run_next_step(Rollback &rollback);

// The confirmed record's checksum after a step, for the steps of the last
// window up to confirmed.step: what the sides compare to know they agree.
uint32_t confirmed_checksum(const Rollback &rollback, int32_t step);

// The sounds of the steps run since the last take, each step's once, as it
// was first run: a step run again never sounds again.
int take_effects(Rollback &rollback, Effect *out, int room);
