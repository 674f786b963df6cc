// The machine's IPv4 addresses, for the host's screen and for the address on
// its own network that a meeting guest is given to try.
#include "net/connection_state.h"

#include <cstdio>
#ifdef _WIN32
#include "net/ip_adapters.h"
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace connection_parts;

#ifdef _WIN32
// The IPv4 addresses of every adapter that is up, from the IP helper (ENet's
// sockets are Winsock's, started by enet_initialize; this needs none).
std::vector<std::string> local_addresses()
{
    std::vector<std::string> found;
    std::vector<unsigned char> buffer;
    for (auto *a = read_ip_adapters(buffer); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp)
            continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS *u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr *address = u->Address.lpSockaddr;
            if (!address || address->sa_family != AF_INET)
                continue;
            const auto *in = reinterpret_cast<const sockaddr_in *>(address);
            const unsigned char *b = reinterpret_cast<const unsigned char *>(&in->sin_addr);
            char text[16];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
            found.push_back(text);
        }
    }
    return found;
}
#else
std::vector<std::string> local_addresses()
{
    std::vector<std::string> found;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            found.push_back(text);
    }
    freeifaddrs(list);
    return found;
}
#endif

MeetAddress own_lan_address()
{
    MeetAddress none = {0, 0};
    ENetAddress bound;
    if (!host || enet_socket_get_address(host->socket, &bound) != 0 || bound.port == 0)
        return none;
    // local_addresses() writes each as four numbers with dots.
    for (const std::string &text : local_addresses()) {
        unsigned b[4];
        char after;
        if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &b[0], &b[1], &b[2], &b[3], &after) !=
                4 ||
            b[0] > 255 || b[1] > 255 || b[2] > 255 || b[3] > 255 || b[0] == 127)
            continue;
        return MeetAddress{(b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3], bound.port};
    }
    return none;
}
