// The DHT library's hash and random bytes for the fuzz target: fixed, so
// that an input replays the same way (the node's ids and transaction ids
// come from them), and with no libsodium in the fuzz build.
#include "net/dht_hooks.h"

#include <cstdint>
#include <cstring>

namespace {

uint64_t state = 0x243F6A8885A308D3ULL;

uint8_t next_byte()
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint8_t>(state >> 56);
}

}  // namespace

void dht_hooks_reset()
{
    state = 0x243F6A8885A308D3ULL;
}

void dht_hooks_hash(void *hash, int hash_size, const void *v1, int len1, const void *v2, int len2,
                    const void *v3, int len3)
{
    // FNV-1a over the three, spread over the bytes asked for.
    uint64_t h = 1469598103934665603ULL;
    const void *parts[] = {v1, v2, v3};
    const int lengths[] = {len1, len2, len3};
    for (int i = 0; i < 3; i++)
        for (int at = 0; parts[i] && at < lengths[i]; at++) {
            h ^= static_cast<const uint8_t *>(parts[i])[at];
            h *= 1099511628211ULL;
        }
    uint8_t *out = static_cast<uint8_t *>(hash);
    for (int i = 0; i < hash_size; i++) {
        out[i] = static_cast<uint8_t>(h >> (8 * (i % 8)));
        if (i % 8 == 7)
            h *= 1099511628211ULL;
    }
}

void dht_hooks_random(void *bytes, size_t size)
{
    uint8_t *out = static_cast<uint8_t *>(bytes);
    for (size_t i = 0; i < size; i++)
        out[i] = next_byte();
}
