// Windows' list of the machine's network adapters and their IPv4 addresses,
// from the IP helper: read for the host's screen and for the networks games
// are looked for on. (Elsewhere the game asks getifaddrs.)
#pragma once

#ifdef _WIN32
// In this order: the IP helper's types need Winsock's first.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <iphlpapi.h>

#include <vector>

// The first adapter of the list, read into buffer (which holds them all), or
// nullptr when the IP helper gives none. Needs no Winsock start.
const IP_ADAPTER_ADDRESSES *read_ip_adapters(std::vector<unsigned char> &buffer);
#endif
