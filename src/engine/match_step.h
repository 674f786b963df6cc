// One step of play, the game time of one 60 Hz tick, fed what the two sides ask.
#pragma once

#include "engine/effect.h"
#include "engine/match_record.h"

#include <cstdint>

// Pixels a held key moves a paddle per step.
const double keyboard_paddle_speed = 12.5;

// What one side asks in one step, as it was when the step was sampled: its
// paddle up or down (both at once make both moves), and go on (ENTER or a
// pad's button), which ends the lives message after its miss.
struct StepInput {
    bool up;
    bool down;
    bool go_on;
};

struct StepInputs {
    StepInput left;
    StepInput right;
};

// One side's input as a byte, as the network sends it and a replay keeps it.
enum NetInputBits : uint8_t { NetUp = 1, NetDown = 2, NetResume = 4 };
const uint8_t net_input_mask = NetUp | NetDown | NetResume;
uint8_t bits_of_input(const StepInput &input);
StepInput input_of_bits(uint8_t bits);

// Which paddle each player's asking steers in a mode: two players a paddle
// each (the left one's UP and DOWN, the right one's W and S); one player the
// left paddle with both pairs, once each way per step; no player none. Go on
// is left unasked.
StepInputs steered_paddles(MatchMode mode, bool left_up, bool left_down, bool right_up,
                           bool right_down);

// In play: the rebounds, the miss tests, the paddles (the computer's are the
// mode's, the inputs of its sides unread), the ball's move and the record's
// previous snapshot, in that order; a miss takes a life and shows the lives
// message, or ends the match. The lives message waits for go on from the
// side that missed, which serves the ball. Over, a step changes nothing but
// the step number. The sounds go to sounds; the draws come from the
// record's random source and nothing else is read or changed.
StepResult step_match(MatchRecord &match, const StepInput &left, const StepInput &right,
                      StepSounds &sounds);
