#include "net/lan_interfaces.h"

#ifdef _WIN32
#include "net/ip_adapters.h"
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

#ifndef _WIN32
int prefix_of_mask(uint32_t mask)
{
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits)))
        bits++;
    // A mask with holes is no prefix.
    const uint32_t whole = bits ? 0xffffffffu << (32 - bits) : 0;
    return whole == mask ? bits : -1;
}
#endif

void keep(std::vector<LanNetwork> &networks, uint32_t address, int prefix_bits)
{
    LanNetwork n;
    if (networks.size() < lan_most_networks && lan_network_of(address, prefix_bits, n))
        networks.push_back(n);
}

}  // namespace

bool lan_network_of(uint32_t address, int prefix_bits, LanNetwork &network)
{
    if (prefix_bits < 1 || prefix_bits > 30)
        return false;
    network.address = address;
    network.mask = 0xffffffffu << (32 - prefix_bits);
    network.broadcast = address | ~network.mask;
    return true;
}

bool on_own_network(const std::vector<LanNetwork> &networks, uint32_t ip)
{
    for (const LanNetwork &n : networks)
        if ((ip & n.mask) == (n.address & n.mask) && ip != n.broadcast &&
            ip != (n.address & n.mask))
            return true;
    return false;
}

#ifdef _WIN32
std::vector<LanNetwork> own_lan_networks()
{
    std::vector<LanNetwork> networks;
    std::vector<unsigned char> buffer;
    for (auto *a = read_ip_adapters(buffer); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        // The prefix is in the Vista layout of the record, which every
        // Windows the game runs on gives.
        for (auto *u =
                 reinterpret_cast<const IP_ADAPTER_UNICAST_ADDRESS_LH *>(a->FirstUnicastAddress);
             u; u = u->Next) {
            const sockaddr *address = u->Address.lpSockaddr;
            if (!address || address->sa_family != AF_INET)
                continue;
            const auto *in = reinterpret_cast<const sockaddr_in *>(address);
            keep(networks, ntohl(in->sin_addr.s_addr), u->OnLinkPrefixLength);
        }
    }
    return networks;
}
#else
std::vector<LanNetwork> own_lan_networks()
{
    std::vector<LanNetwork> networks;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return networks;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask ||
            !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
        const auto *mask = reinterpret_cast<const sockaddr_in *>(a->ifa_netmask);
        // The broadcast address made from the netmask: the one the
        // interface was given, wherever it was given one.
        keep(networks, ntohl(in->sin_addr.s_addr), prefix_of_mask(ntohl(mask->sin_addr.s_addr)));
    }
    freeifaddrs(list);
    return networks;
}
#endif
