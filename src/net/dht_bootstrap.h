// Where a node of the DHT starts: names of well-known nodes, as other DHT
// clients use, each looked up on a worker thread so that a slow or absent
// name server never holds up the game's loop. The settings' dht_bootstrap and
// --dht-bootstrap (HOST:PORT,...) replace the names.
#pragma once

#include <string>
#include <vector>

#include "net/dht_node.h"

// The names looked up when none are given. Tests never use them: they
// give their own nodes' addresses.
extern const char dht_default_bootstrap[];
const int dht_most_bootstrap_names = 8;
// The addresses kept of all the names together.
const int dht_most_bootstrap_nodes = 16;

struct DhtName {
    std::string host;
    int port = 0;
};

// A list HOST:PORT,... (spaces around the commas allowed) into names; false
// when any of them is not HOST:PORT, or there are more than
// dht_most_bootstrap_names.
bool read_dht_bootstrap(const std::string &text, std::vector<DhtName> &names);

// Name lookups under way, shared with their thread.
struct DhtLookups;

// Starts looking the names up on a thread of its own (IPv4 only); nullptr
// when no thread could be started.
DhtLookups *start_dht_lookups(const std::vector<DhtName> &names);
// Whether the lookups are over; if so, the addresses found (up to most).
bool dht_lookups_done(DhtLookups *lookups, DhtPeer *nodes, int most, int &count);
// Lets go of them, over or not: a thread still looking frees them when it ends.
void end_dht_lookups(DhtLookups *lookups);
