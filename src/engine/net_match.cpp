/*
 * Runs a network match on the offline two-player engine, one step per pair of input bytes. Around
 * each use of the engine the match's own snapshot and random source take the place of the
 * program-wide ones, and are taken out again before the function returns. A miss moves the phase
 * from play to the lives message or the end, and the checksum sums up the resulting record.
 */
#include "engine/net_match.h"

#include "engine/match_step.h"


namespace {

// FNV-1a, over each field's bytes: no padding is read.
struct Fingerprint {
    uint32_t value = 2166136261u;

    // Takes the bytes in memory order, so two machines get equal sums only if they store numbers
    // in the same byte order.
    void add(const void *data, size_t size)
    {
        const unsigned char *bytes = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; i++) {
            value ^= bytes[i];
            value *= 16777619u;
        }
    }
};

// The engine reads the mode's snapshot and the random source from program-wide
// variables: a network step lends them the match's own and gives them back.
struct Borrowed {
    MatchState offline_previous;
};

// Each call needs its give_back, or the offline game would go on with this match's snapshot.
Borrowed lend_to_engine(NetMatch &match)
{
    Borrowed kept = {previous_state[TwoPlayers]};
    previous_state[TwoPlayers] = match.previous;
    draw_from(match.random);
    return kept;
}

void give_back(NetMatch &match, const Borrowed &kept)
{
    stop_drawing_from_shared();
    // Saved before the next line restores the offline snapshot; the other way round the match
    // would keep the offline one.
    match.previous = previous_state[TwoPlayers];
    previous_state[TwoPlayers] = kept.offline_previous;
}

}  // namespace

void start_net_match(NetMatch &match, uint32_t seed)
{
    match.step = 0;
    // new_match does not set difficulty or speed_factor, yet the checksum covers both, so they
    // must start at zero on both sides.
    match.state = MatchState{};
    match.previous = MatchState{};
    seed_shared_random(match.random, seed);
    match.phase = NetPhase::Playing;
    match.missed = Left;
    const Borrowed kept = lend_to_engine(match);
    // The serve draws random numbers, so it has to run after the seeding and while the match's
    // generator is lent.
    new_match(match.state);
    give_back(match, kept);
}

StepResult step_net_match(NetMatch &match, uint8_t left, uint8_t right)
{
    StepResult result = NoMiss;
    const Borrowed kept = lend_to_engine(match);
    switch (match.phase) {
    case NetPhase::Playing: {
        const PaddleInput input = {(left & NetUp) != 0, (left & NetDown) != 0,
                                   (right & NetUp) != 0, (right & NetDown) != 0};
        result = advance_match(match.state, TwoPlayers, input);
        if (result != NoMiss) {
            match.missed = result == LeftMissed ? Left : Right;
            int &lives = result == LeftMissed ? match.state.left_lives : match.state.right_lives;
            lives--;
            match.phase = lives == 0 ? NetPhase::Over : NetPhase::LivesMessage;
        }
        break;
    }
    case NetPhase::LivesMessage:
        // Only the side that missed can resume; the other side's NetResume is ignored.
        if (((match.missed == Left ? left : right) & NetResume) != 0) {
            // This step only serves; the ball first moves in the next one.
            serve_ball(match.state);
            match.phase = NetPhase::Playing;
        }
        break;
    case NetPhase::Over:
        break;
    }
    give_back(match, kept);
    // Counts in every phase, waiting included, so that step numbers stay in line with the inputs
    // fed in.
    match.step++;
    return result;
}

uint32_t net_match_checksum(const NetMatch &match)
{
    Fingerprint f;
    f.add(&match.step, sizeof match.step);
    // The snapshot is summed too, since its ball_dx decides the next rebound.
    for (const MatchState *s : {&match.state, &match.previous}) {
        f.add(&s->difficulty, sizeof s->difficulty);
        f.add(&s->speed_factor, sizeof s->speed_factor);
        f.add(&s->left_lives, sizeof s->left_lives);
        f.add(&s->right_lives, sizeof s->right_lives);
        f.add(&s->ball_x, sizeof s->ball_x);
        f.add(&s->ball_y, sizeof s->ball_y);
        f.add(&s->ball_dx, sizeof s->ball_dx);
        f.add(&s->ball_dy, sizeof s->ball_dy);
        f.add(&s->left_paddle_y, sizeof s->left_paddle_y);
        f.add(&s->right_paddle_y, sizeof s->right_paddle_y);
    }
    f.add(&match.random.draws, sizeof match.random.draws);
    f.add(&match.phase, sizeof match.phase);
    f.add(&match.missed, sizeof match.missed);
    return f.value;
}
