// The message after a miss that leaves both sides a life.
#pragma once

#include "engine/match_state.h"

// Writes the lives left and "Press enter to continue." straight onto the
// display, over the last frame: the one thing not composed in the back buffer.
void show_lives_message(const MatchState &state, MatchMode mode);

// A network match's message on the side that did not miss, whose ENTER does
// nothing: the third line says that the other player is asked to press it.
void show_lives_message_to_the_other_side(const MatchState &state);
