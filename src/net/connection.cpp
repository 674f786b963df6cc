#include "net/connection.h"

#include <enet/enet.h>

#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <iphlpapi.h>
#else
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#endif

namespace {

const int channels = 1;
// A message is at most max_message_size bytes; ENet's own defaults (32 MiB a
// packet, 32 MiB waiting) would let a peer make the game hold far more.
const size_t packet_limit = 1024;
const size_t waiting_limit = 16 * 1024;

bool started = false;
ENetHost *host = nullptr;
ENetPeer *peer = nullptr;
bool connected = false;
uint64_t dropped = 0;

bool start_enet(std::string &problem)
{
    if (!started) {
        if (enet_initialize() != 0) {
            problem = "the network could not be started";
            return false;
        }
        started = true;
    }
    return true;
}

ENetHost *make_host(const ENetAddress *address)
{
    ENetHost *made = enet_host_create(address, 1, channels, 0, 0);
    if (made) {
        made->maximumPacketSize = packet_limit;
        made->maximumWaitingData = waiting_limit;
    }
    return made;
}

void set_timeout(ENetPeer *p)
{
    enet_peer_timeout(p, 0, peer_timeout_ms, peer_timeout_ms);
}

// ENet's throttle drops unreliable packets when round trips swing, and has been
// seen falling to nothing at 60 packets a second: the inputs repeat until
// acknowledged, so they need no throttle at all. Told to the other side, so
// only once connected: said during the handshake it spoils the connection.
void set_up_connected_peer(ENetPeer *p)
{
    set_timeout(p);
    enet_peer_throttle_configure(p, 1000, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    p->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

}  // namespace

bool host_on(int port, std::string &problem)
{
    close_link();
    if (!start_enet(problem))
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    host = make_host(&address);
    if (!host) {
        problem = "port " + std::to_string(port) + " could not be opened (in use?)";
        return false;
    }
    return true;
}

bool join_host(const std::string &name, int port, std::string &problem)
{
    close_link();
    if (!start_enet(problem))
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, name.c_str()) != 0) {
        problem = "no host called " + name + " was found";
        return false;
    }
    address.port = static_cast<enet_uint16>(port);
    host = make_host(nullptr);
    if (!host) {
        problem = "the network could not be started";
        return false;
    }
    peer = enet_host_connect(host, &address, channels, 0);
    if (!peer) {
        problem = "the network could not be started";
        close_link();
        return false;
    }
    set_timeout(peer);
    return true;
}

#ifdef _WIN32
// The IPv4 addresses of every adapter that is up, from the IP helper (ENet's
// sockets are Winsock's, started by enet_initialize; this needs none).
std::vector<std::string> local_addresses()
{
    std::vector<std::string> found;
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                        GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    // The list's size is known only by asking; adapters may come between two
    // asks, so a few tries.
    std::vector<unsigned char> buffer(16 * 1024);
    ULONG size = static_cast<ULONG>(buffer.size());
    ULONG got = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 3 && got == ERROR_BUFFER_OVERFLOW; tries++) {
        buffer.resize(size);
        got = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (got != NO_ERROR)
        return found;
    for (auto *a = reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.data()); a;
         a = a->Next) {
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

LinkEvent next_link_event(Message &message)
{
    if (!host)
        return LinkEvent::Closed;
    ENetEvent event;
    const int got = enet_host_service(host, &event, 0);
    if (got < 0)
        return LinkEvent::Closed;
    if (got == 0)
        return LinkEvent::None;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        // One guest only: the host has room for one peer, so ENet turns
        // away any other.
        peer = event.peer;
        set_up_connected_peer(peer);
        connected = true;
        return LinkEvent::Connected;
    case ENET_EVENT_TYPE_RECEIVE: {
        const bool ours = event.peer == peer &&
                          decode_message(event.packet->data, event.packet->dataLength, message);
        enet_packet_destroy(event.packet);
        if (ours)
            return LinkEvent::Message;
        dropped++;
        return LinkEvent::Dropped;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer == peer) {
            peer = nullptr;
            connected = false;
            return LinkEvent::Closed;
        }
        return LinkEvent::None;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
    return LinkEvent::None;
}

void send_message(const Message &message, bool reliable)
{
    if (!peer || !connected)
        return;
    uint8_t bytes[max_message_size];
    const size_t size = encode_message(message, bytes, sizeof bytes);
    if (size == 0)
        return;
    ENetPacket *packet = enet_packet_create(
        bytes, size, reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet && enet_peer_send(peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

void close_link()
{
    if (host) {
        if (peer) {
            // Up to a second for what waits (a Leave) and the goodbye to be
            // acknowledged, lost datagrams sent again; past that the other
            // side notices the silence within peer_timeout_ms.
            enet_peer_disconnect_later(peer, 0);
            ENetEvent event;
            for (int i = 0; i < 100 && enet_host_service(host, &event, 10) >= 0; i++) {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
                else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                    break;
            }
            enet_peer_reset(peer);
        }
        enet_host_destroy(host);
    }
    host = nullptr;
    peer = nullptr;
    connected = false;
}

LinkFigures link_figures()
{
    LinkFigures f = {};
    if (peer)
        f.round_trip_ms = peer->roundTripTime;
    if (host) {
        f.bytes_sent = host->totalSentData;
        f.bytes_received = host->totalReceivedData;
    }
    f.dropped = dropped;
    return f;
}
