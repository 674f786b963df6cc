#include "net/dht_hooks.h"

#include <cstdlib>
#include <cstring>

#include <sodium.h>

namespace {

void ready()
{
    // Safe to call again and from any thread; fails only without a source
    // of randomness, and then no DHT may run.
    if (sodium_init() < 0)
        std::abort();
}

}  // namespace

void dht_hooks_hash(void *hash, int hash_size, const void *v1, int len1, const void *v2, int len2,
                    const void *v3, int len3)
{
    ready();
    unsigned char whole[crypto_generichash_BYTES_MAX];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof whole);
    const void *parts[] = {v1, v2, v3};
    const int lengths[] = {len1, len2, len3};
    for (int i = 0; i < 3; i++)
        if (parts[i] && lengths[i] > 0)
            crypto_generichash_update(&state, static_cast<const unsigned char *>(parts[i]),
                                      static_cast<unsigned long long>(lengths[i]));
    crypto_generichash_final(&state, whole, sizeof whole);
    const size_t size = hash_size < 0 ? 0 : static_cast<size_t>(hash_size);
    std::memset(hash, 0, size);
    std::memcpy(hash, whole, size < sizeof whole ? size : sizeof whole);
}

void dht_hooks_random(void *bytes, size_t size)
{
    ready();
    randombytes_buf(bytes, size);
}
