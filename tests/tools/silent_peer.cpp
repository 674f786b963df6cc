// silent_peer join PORT SECONDS | silent_peer host PORT SECONDS
// An ENet peer that never says a word of the game's: it joins a game on this
// machine's port, or hosts on that port and lets a game join, and then only
// answers ENet's own pings for SECONDS. Prints "connected" when ENet connects
// and "disconnected" when the other side lets it go, for the tests of what
// the game does with a peer that never greets.
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "join") != 0 && std::strcmp(argv[1], "host") != 0)) {
        std::fprintf(stderr, "usage: silent_peer join|host PORT SECONDS\n");
        return 2;
    }
    const bool joining = std::strcmp(argv[1], "join") == 0;
    const int port = std::atoi(argv[2]);
    const enet_uint32 seconds = static_cast<enet_uint32>(std::atoi(argv[3]));
    if (enet_initialize() != 0)
        return 1;
    ENetAddress address = {};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(port);
    ENetHost *host = joining ? enet_host_create(nullptr, 1, 1, 0, 0)
                             : enet_host_create(&address, 1, 1, 0, 0);
    if (!host)
        return 1;
    if (joining && !enet_host_connect(host, &address, 1, 0))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    const enet_uint32 until = enet_time_get() + seconds * 1000;
    while (enet_time_get() < until) {
        ENetEvent event;
        if (enet_host_service(host, &event, 10) <= 0)
            continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT)
            std::printf("connected\n");
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            std::printf("disconnected\n");
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        std::fflush(stdout);
    }
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}
