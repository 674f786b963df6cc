// How often each address may try a code: a table of fixed size, most
// recently seen first, so that guessers get nowhere and counting many
// addresses locks out none.
#pragma once

#include "meet/meet_server.h"

#include <climits>
#include <cstdint>

const uint32_t no_entry = UINT32_MAX;

// An address may try so many codes at once, and one more every while.
bool may_try_a_code(MeetServer &s, uint32_t ip, uint64_t now_ms);
