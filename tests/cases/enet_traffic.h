// Real datagrams of ENet, as two hosts on this machine's loopback send them
// to each other through a whole connection: the handshake, reliable,
// unreliable and unsequenced messages, pings and acknowledgements, and the
// goodbye. What the datagram filter must always let through.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> capture_enet_traffic();
