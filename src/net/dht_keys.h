// The keys a host and its guest meet under on the DHT, made from the code the
// host gives (XXX-XXX). Anyone may read the keys the DHT's nodes hold, so a
// key must not lead back to its code cheaply: each time window's keys come
// from one slow derivation of the code (Argon2id, bounded in time and
// memory), so trying every code costs that derivation for each code and each
// window. The keys change with the window, and a guest tries its own window
// and the two beside it, so that clocks up to a window apart still meet.
#pragma once

#include <cstdint>
#include <string>

#include "net/dht_node.h"

// A window's length: the keys change this often.
const int64_t dht_key_window_s = 600;
// The derivation's cost: Argon2id's passes and memory (docs/dht.md has what
// they take).
const unsigned long long dht_key_passes = 10;
const size_t dht_key_memory = 8 * 1024 * 1024;

struct DhtKeys {
    DhtKey host;   // the host announces itself under it; the guest looks it up
    DhtKey guest;  // the guest announces itself under it; the host looks it up
    // The ids of the host's and the guest's own DHT nodes: each side keeps
    // its node from ever sending to the other's (a query that reached a
    // bare router before its own flow toward the sender would make it give
    // that flow another port), and only someone who knows the code can tell
    // them from any other node's.
    DhtKey host_node;
    DhtKey guest_node;
};

// The window a time (seconds since 1970, UTC) is in.
int64_t dht_key_window(int64_t unix_seconds);

// The windows a guest tries at a time, its own first, then the one before
// and the one after.
const int dht_guest_windows = 3;
void dht_windows_to_try(int64_t unix_seconds, int64_t windows[dht_guest_windows]);

// The keys of a code (a wire code: six characters of the code alphabet) in a
// window. False for anything but a wire code, or when the derivation could
// not have its memory.
bool make_dht_keys(const std::string &code, int64_t window, DhtKeys &keys);
