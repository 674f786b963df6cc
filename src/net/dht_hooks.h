// What the DHT library asks of the program besides sending: a hash for its
// tokens and random bytes for its id and secrets (libsodium's, on both
// systems: BLAKE2b and the system's own source).
#pragma once

#include <cstddef>

// The hash of v1, v2 and v3 one after the other, hash_size bytes of it.
void dht_hooks_hash(void *hash, int hash_size, const void *v1, int len1, const void *v2, int len2,
                    const void *v3, int len3);
// size random bytes into bytes.
void dht_hooks_random(void *bytes, size_t size);
