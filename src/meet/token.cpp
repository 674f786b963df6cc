#include "meet/token.h"

namespace {

uint64_t rotate(uint64_t x, int b)
{
    return x << b | x >> (64 - b);
}

struct SipState {
    uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = rotate(v1, 13);
        v1 ^= v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate(v1, 17);
        v1 ^= v2;
        v2 = rotate(v2, 32);
    }
    void absorb(uint64_t m)
    {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

uint64_t window_of(uint64_t now_ms)
{
    return now_ms / token_window_ms;
}

uint64_t packed(const MeetAddress &a)
{
    return static_cast<uint64_t>(a.ip) << 16 | a.port;
}

}  // namespace

uint64_t keyed_hash(const TokenKey &key, const uint64_t *words, size_t count)
{
    SipState s{key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
               key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
    for (size_t i = 0; i < count; i++)
        s.absorb(words[i]);
    s.absorb(static_cast<uint64_t>(8 * count) << 56);  // the length in bytes, in the last word
    s.v2 ^= 0xff;
    for (int i = 0; i < 4; i++)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

namespace {

uint64_t token_in(const TokenKey &key, const MeetAddress &address, uint64_t window)
{
    const uint64_t words[2] = {packed(address), window};
    const uint64_t token = keyed_hash(key, words, 2);
    return token != 0 ? token : 1;  // all zero on the wire means none
}

}  // namespace

uint64_t token_for(const TokenKey &key, const MeetAddress &address, uint64_t now_ms)
{
    return token_in(key, address, window_of(now_ms));
}

bool token_holds(const TokenKey &key, const MeetAddress &address, uint64_t token, uint64_t now_ms)
{
    if (token == 0)
        return false;
    const uint64_t window = window_of(now_ms);
    return token == token_in(key, address, window) || token == token_in(key, address, window - 1);
}
