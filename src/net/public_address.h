// An IPv4 address a router says it has, read strictly and told apart: one
// players on the internet can reach, or one that only means another router
// or the provider's carrier-grade NAT stands between.
#pragma once

#include <cstdint>
#include <string>

// Four dotted decimal numbers 0 to 255, nothing else (no spaces, no leading
// zeros, no other base); address in host order.
bool read_ipv4(const std::string &text, uint32_t &address);

std::string ipv4_text(uint32_t address);

// False for the private ranges, the provider's shared range 100.64/10, and
// the addresses no router is reached at from the internet (this network,
// loopback, link-local, the protocol assignments, documentation, anycast
// relays, benchmarking, multicast, the future and broadcast).
bool is_public_ipv4(uint32_t address);
