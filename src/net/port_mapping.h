// While the game hosts, it asks the home router to forward its UDP port to
// this machine (UPnP IGD or NAT-PMP), so that players on the internet can
// join. The router's calls block for seconds, so they run on a worker thread
// of their own; the main thread only starts it, looks at what it found
// without waiting, and stops it. The whole attempt is bounded: the answer is
// known within mapping_bound_ms, and a mapping that comes later is deleted.
#pragma once

#include <string>

const int mapping_bound_ms = 5000;
// What the game asks for; a router may grant less, and the mapping is asked
// for again at half of what was granted, or sooner (mapping_check_ms).
const int mapping_lease_s = 3600;

enum class MappingState {
    Off,              // not asked for: not hosting, turned off, or not in this build
    Asking,           // the worker is asking the router
    Open,             // the router forwards public_address:public_port here
    NoRouter,         // no UPnP or NAT-PMP router answered in time
    Refused,          // a router answered but mapped nothing
    HeldByOther,      // the router forwards that port to another machine already
    NoPublicAddress,  // the router's own address is not a public one
};

enum class MappingWay { None, Upnp, NatPmp };

struct MappingStatus {
    MappingState state = MappingState::Off;
    MappingWay way = MappingWay::None;
    std::string public_address;  // dotted IPv4, checked; with Open
    int public_port = 0;         // what the router granted, which may not be ours
    int lease_s = 0;             // the lifetime granted; 0: until deleted
    bool permanent_only = false;  // the router takes no lease (UPnP error 725)
    int renewals = 0;             // times the mapping was asked for again
};

// What one asking of the router gave.
struct RouterAnswer {
    MappingState state = MappingState::NoRouter;  // Open when it mapped
    MappingWay way = MappingWay::None;
    std::string public_address;
    int public_port = 0;
    int lease_s = 0;
    bool permanent_only = false;
};

struct RouterLink;  // what a way to the router keeps between its calls

// The calls the worker makes, each of which may block: the real router's
// (net/router.cpp), or a test's own.
struct RouterCalls {
    // Asks for port to this machine for lease_s; link is made when it maps.
    RouterAnswer (*ask)(int port, int lease_s, RouterLink *&link);
    // Asks again through the same way before the lease runs out.
    RouterAnswer (*renew)(RouterLink *link, int lease_s);
    // Deletes what it mapped, and lets link go.
    void (*remove)(RouterLink *link);
};

// A leased mapping is asked for again at least this often, however long the
// lease: one the router lost (a restart, a table full) comes back within it.
const int mapping_check_ms = 60000;

struct MappingTimes {
    int bound_ms = mapping_bound_ms;
    int lease_s = mapping_lease_s;
    int check_ms = mapping_check_ms;
};

// Starts asking, for UDP port. A mapping still held is stopped first.
void start_port_mapping(int port);
void start_port_mapping_with(int port, const RouterCalls &calls, const MappingTimes &times);

// What is known now; never waits for the router.
MappingStatus port_mapping_status();

enum class MappingStopped { NothingMapped, Deleted, LeftToWorker };

// Deletes the mapping, waiting for the router a second at most: LeftToWorker
// when the router had not answered by then, and the worker deletes what it
// mapped as soon as it can.
MappingStopped stop_port_mapping();

// The real router's calls, and the lease the game asks for: mapping_lease_s,
// or BOLVEX_TEST_PORT_LEASE seconds (4 to 86400) for the tests of renewal.
const RouterCalls &router_calls();
int lease_to_ask();
