#include "enet_traffic.h"

#include <enet/enet.h>

#include <cstring>

namespace {

std::vector<std::vector<uint8_t>> *captured = nullptr;

int ENET_CALLBACK keep_datagram(ENetHost *host, ENetEvent *)
{
    captured->emplace_back(host->receivedData, host->receivedData + host->receivedDataLength);
    return 0;
}

void service_both(ENetHost *a, ENetHost *b, int rounds)
{
    for (int i = 0; i < rounds; i++) {
        for (ENetHost *h : {a, b}) {
            ENetEvent event;
            while (enet_host_service(h, &event, 1) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
        }
    }
}

void send(ENetPeer *peer, size_t size, enet_uint32 flags)
{
    std::vector<uint8_t> bytes(size, 0x5a);
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), flags));
}

}  // namespace

std::vector<std::vector<uint8_t>> capture_enet_traffic()
{
    std::vector<std::vector<uint8_t>> datagrams;
    if (enet_initialize() != 0)
        return datagrams;
    captured = &datagrams;
    ENetAddress any = {};
    any.host = ENET_HOST_ANY;
    any.port = 0;
    ENetHost *server = enet_host_create(&any, 1, 1, 0, 0);
    ENetHost *client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (server && client) {
        server->intercept = keep_datagram;
        client->intercept = keep_datagram;
        ENetAddress to = {};
        enet_socket_get_address(server->socket, &to);
        enet_address_set_host(&to, "127.0.0.1");
        ENetPeer *peer = enet_host_connect(client, &to, 1, 0);
        service_both(server, client, 50);
        ENetPeer *back = &server->peers[0];
        // Messages of several sizes and kinds, and several queued at once so
        // that one datagram carries more than one command.
        for (size_t size : {1, 40, 200, 900}) {
            send(peer, size, ENET_PACKET_FLAG_RELIABLE);
            send(peer, size, ENET_PACKET_FLAG_UNSEQUENCED);
            send(back, size, 0);
            send(back, size, ENET_PACKET_FLAG_RELIABLE);
            service_both(server, client, 5);
        }
        enet_peer_ping(peer);
        service_both(server, client, 20);
        enet_peer_disconnect_later(peer, 0);
        service_both(server, client, 50);
    }
    if (client)
        enet_host_destroy(client);
    if (server)
        enet_host_destroy(server);
    captured = nullptr;
    enet_deinitialize();
    return datagrams;
}
