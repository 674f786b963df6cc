#include "net/dht_keys.h"

#include <cstring>

#include <sodium.h>

#include "net/meet_code.h"

namespace {

// Makes every key of this game's own: no other program's keys are these.
const char salt_label[] = "bolvex dht window";

void label_hash(const char *label, const unsigned char *data, size_t size, unsigned char *out,
                size_t out_size)
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, out_size);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char *>(label),
                              std::strlen(label) + 1);
    crypto_generichash_update(&state, data, size);
    crypto_generichash_final(&state, out, out_size);
}

}  // namespace

int64_t dht_key_window(int64_t unix_seconds)
{
    // Rounded down, before 1970 too.
    int64_t window = unix_seconds / dht_key_window_s;
    if (unix_seconds % dht_key_window_s < 0)
        window--;
    return window;
}

void dht_windows_to_try(int64_t unix_seconds, int64_t windows[dht_guest_windows])
{
    const int64_t own = dht_key_window(unix_seconds);
    windows[0] = own;
    windows[1] = own - 1;
    windows[2] = own + 1;
}

bool make_dht_keys(const std::string &code, int64_t window, DhtKeys &keys)
{
    if (!is_wire_meet_code(code.data(), code.size()) || sodium_init() < 0)
        return false;
    unsigned char number[8];
    uint64_t bits = static_cast<uint64_t>(window);
    for (unsigned char &byte : number) {
        byte = static_cast<unsigned char>(bits & 0xFF);
        bits >>= 8;
    }
    unsigned char salt[crypto_pwhash_SALTBYTES];
    label_hash(salt_label, number, sizeof number, salt, sizeof salt);
    unsigned char secret[32];
    if (crypto_pwhash(secret, sizeof secret, code.data(), code.size(), salt, dht_key_passes,
                      dht_key_memory, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    label_hash("host", secret, sizeof secret, keys.host.bytes, dht_key_size);
    label_hash("guest", secret, sizeof secret, keys.guest.bytes, dht_key_size);
    label_hash("host node", secret, sizeof secret, keys.host_node.bytes, dht_key_size);
    label_hash("guest node", secret, sizeof secret, keys.guest_node.bytes, dht_key_size);
    sodium_memzero(secret, sizeof secret);
    return true;
}
