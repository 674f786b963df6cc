// The guest's side of a host whose public address changes mid-match: its
// router gave the host's flow another public port (its mapping lost and made
// again, another uplink), while the guest still reaches the host where it
// always did. ENet binds a peer to one address, and the filter drops what
// comes from any other, so the guest would hear its host no more.
//
// A datagram from an address that is not the host's is taken as the host's
// only with a proof: the host's answer to the guest's own connection made
// again (ENet's verify-connect, to that connection's peer number, with its
// connect id, 32 bits from the system's random source that only the one who
// read the guest's connect can know). From then on that address is where the
// host is heard from, as if from its own; the guest goes on sending where it
// reached the host. Anything else from another address stays dropped.
#pragma once

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>

struct HostMoves {
    bool moved;            // heard_at holds where the host is heard from
    ENetAddress heard_at;  // the address that last proved itself the host's
    uint64_t moves;        // how often that changed
};

// Whether a datagram from `from`, which is not the host's address, is the
// host's: from heard_at, or the proof itself (then heard_at becomes from).
// trying is the guest's connection made again, still connecting (nullptr:
// none); with_checksum as for judge_datagram.
bool heard_from_host(HostMoves &m, const ENetAddress &from, const uint8_t *data, size_t size,
                     const ENetPeer *trying, bool with_checksum);

// The intercept's: a datagram heard_from_host takes is read by ENet as from
// host_address, where the guest's peers are bound.
bool read_as_from_host(HostMoves &m, ENetHost *h, const ENetAddress &host_address,
                       const ENetPeer *trying, bool with_checksum);

// A new connection's connect id comes from the host's seed: set it from the
// system's random source (ENet seeds it from the clock and an address).
void seed_connect_id(ENetHost *host);
