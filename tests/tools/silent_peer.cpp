// silent_peer join PORT SECONDS | silent_peer host PORT SECONDS
//   | silent_peer return ADDRESS PORT SECONDS
// An ENet peer that never says a word of the game's: it joins a game on this
// machine's port, or hosts on that port and lets a game join, and then only
// answers ENet's own pings for SECONDS. Prints "connected" when ENet connects
// and "disconnected" when the other side lets it go, for the tests of what
// the game does with a peer that never greets. With return, it connects to a
// host at ADDRESS:PORT in a match and says the one word of a guest come back
// on a new connection, with a token of its own (random): a stranger who
// knows the game's messages but not the session's token.
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

int main(int argc, char **argv)
{
    const bool returning = argc == 5 && std::strcmp(argv[1], "return") == 0;
    if (!returning &&
        (argc != 4 || (std::strcmp(argv[1], "join") != 0 && std::strcmp(argv[1], "host") != 0))) {
        std::fprintf(stderr, "usage: silent_peer join|host PORT SECONDS | "
                             "silent_peer return ADDRESS PORT SECONDS\n");
        return 2;
    }
    const bool joining = returning || std::strcmp(argv[1], "join") == 0;
    const char *where = returning ? argv[2] : "127.0.0.1";
    if (returning)
        argv++;
    const int port = std::atoi(argv[2]);
    const enet_uint32 seconds = static_cast<enet_uint32>(std::atoi(argv[3]));
    if (enet_initialize() != 0)
        return 1;
    ENetAddress address = {};
    enet_address_set_host(&address, where);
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
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            std::printf("connected\n");
            if (returning) {
                // The game's Return (src/net/messages.h): its magic, kind 8,
                // then 16 bytes of token.
                unsigned char word[5 + 16] = {'B', 'V', 'X', 'N', 8};
                std::random_device source;
                for (int i = 5; i < 21; i++)
                    word[i] = static_cast<unsigned char>(source());
                enet_peer_send(event.peer, 0,
                               enet_packet_create(word, sizeof word, ENET_PACKET_FLAG_RELIABLE));
            }
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            std::printf("disconnected\n");
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        std::fflush(stdout);
    }
    enet_host_destroy(host);
    enet_deinitialize();
    return 0;
}
