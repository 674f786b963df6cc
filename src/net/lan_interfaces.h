// The networks this machine is on: each IPv4 interface that is up (not the
// loopback), with its address, its netmask and its broadcast address. A
// guest sends its query to every one's broadcast address; a host answers only
// a sender whose address lies within one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Addresses as numbers, not in network order.
struct LanNetwork {
    uint32_t address;
    uint32_t mask;
    uint32_t broadcast;
};

// At most this many are kept: a machine with more is unusual, and each costs
// a datagram a second while a guest looks.
const size_t lan_most_networks = 16;

// From getifaddrs on Linux, the IP helper's GetAdaptersAddresses on Windows.
// An interface with no broadcast (a /31 or /32, a point-to-point link) is
// left out.
std::vector<LanNetwork> own_lan_networks();

// The network of address with a prefix of that many bits, or false when it
// has no broadcast address (a prefix over 30 bits, or none).
bool lan_network_of(uint32_t address, int prefix_bits, LanNetwork &network);

// Whether ip is within one of the networks (its own broadcast address and
// the network's own address are no sender's).
bool on_own_network(const std::vector<LanNetwork> &networks, uint32_t ip);
