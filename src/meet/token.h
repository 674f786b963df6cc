// The tokens the server hands out: a keyed hash of the address it answers and
// of the time, so that it keeps nothing for an address until the address has
// sent one back, and a sender that lies about its address never gets one.
#pragma once

#include "net/meet_messages.h"

#include <cstddef>
#include <cstdint>

struct TokenKey {
    uint64_t k0, k1;
};

// A token lasts this long at most, and at least half of it.
const uint64_t token_window_ms = 30000;

// The token for an address in the window now falls in.
uint64_t token_for(const TokenKey &key, const MeetAddress &address, uint64_t now_ms);

// Whether a token is the address's, of this window or the one before.
bool token_holds(const TokenKey &key, const MeetAddress &address, uint64_t token, uint64_t now_ms);

// SipHash-2-4 of count 64-bit words (the message's bytes read little-endian
// eight at a time): the keyed hash above.
uint64_t keyed_hash(const TokenKey &key, const uint64_t *words, size_t count);
