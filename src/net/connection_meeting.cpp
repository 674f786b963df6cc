// Meeting by code on the connection's own socket (docs/meeting.md): the
// meeting server's address and replies, the relay's tag in ENet's checksum,
// a guest's several tries at once, the host's low-TTL probes.
#include "net/connection_state.h"

#include <algorithm>
#include <cstring>
#ifdef _WIN32
// IP_TTL from here (4), not winsock.h's (7), which windows.h may bring in.
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

using namespace connection_parts;

namespace connection_parts {

// The meeting server, once there is one, and its replies not yet taken: a few
// at most, any more are dropped (the server repeats what matters).
bool meet_known = false;
ENetAddress meet_server;
// The relay's tag for us, once a relayed match is ours: in ENet's checksum
// field both ways.
bool relay_tagged = false;
uint8_t relay_tag[meet_tag_size];
const int reply_room = 8;
MeetReply replies[reply_room];
int replies_held = 0;
// A guest meeting a host by code tries each address it was given at once:
// the meeting server's two and its relay, and the DHT's.
const size_t most_tries = 6;
std::vector<ENetPeer *> tries;
// A probe lives through the home router and dies on the next hop or so.
const int probe_ttl = 2;

}  // namespace connection_parts

namespace {

// ENet's checksum, in a relayed match: our tag, whatever the bytes (ENet
// writes it into what it sends, and drops what it reads without it).
enet_uint32 ENET_CALLBACK relay_tag_checksum(const ENetBuffer *, size_t)
{
    enet_uint32 tag;
    std::memcpy(&tag, relay_tag, sizeof tag);
    return tag;
}

}  // namespace

namespace connection_parts {

// The server's reply in a datagram of its own: read by the meeting reader,
// whole or not at all, and never seen by ENet.
void take_meeting_datagram(const uint8_t *data, size_t size)
{
    MeetReply reply;
    if (!decode_meet_reply(data, size, reply) || replies_held == reply_room) {
        dropped++;
        return;
    }
    replies[replies_held++] = reply;
}

void forget_meeting()
{
    meet_known = false;
    relay_tagged = false;
    replies_held = 0;
    tries.clear();
}

}  // namespace connection_parts

bool find_meet_server(const std::string &name, int port, MeetAddress &server, std::string &problem)
{
    if (!start_enet(problem))
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, name.c_str()) != 0) {
        problem = "no meeting server called " + name + " was found";
        return false;
    }
    address.port = static_cast<enet_uint16>(port);
    server = meet_address_of(address);
    return true;
}

void use_meet_server(const MeetAddress &server)
{
    meet_known = true;
    meet_server = enet_address_of(server);
}

void send_meet_request(const MeetRequest &request)
{
    uint8_t bytes[max_meet_message_size];
    const size_t size = encode_meet_request(request, bytes, sizeof bytes);
    if (meet_known && size > 0)
        send_datagram(meet_address_of(meet_server), bytes, size);
}

void use_relay_tag(const uint8_t *tag)
{
    relay_tagged = tag != nullptr && host != nullptr;
    if (relay_tagged)
        std::memcpy(relay_tag, tag, meet_tag_size);
    if (host)
        host->checksum = relay_tagged ? relay_tag_checksum : nullptr;
}

bool next_meet_reply(MeetReply &reply)
{
    if (replies_held == 0)
        return false;
    reply = replies[0];
    for (int i = 1; i < replies_held; i++)
        replies[i - 1] = replies[i];
    replies_held--;
    return true;
}

bool join_by_meeting(std::string &problem)
{
    close_link();
    start_figures();
    if (!start_enet(problem))
        return false;
    // Bound now, so that the first request already names its port.
    ENetAddress any;
    any.host = ENET_HOST_ANY;
    any.port = 0;
    host = make_host(&any, most_tries);
    if (!host) {
        problem = "the network could not be started";
        return false;
    }
    return true;
}

bool try_host_at(const MeetAddress &address)
{
    // A try that ENet gave up on leaves room for another.
    tries.erase(
        std::remove_if(tries.begin(), tries.end(),
                       [](ENetPeer *p) { return p->state == ENET_PEER_STATE_DISCONNECTED; }),
        tries.end());
    if (!host || connected || tries.size() >= most_tries)
        return false;
    const ENetAddress to = enet_address_of(address);
    ENetPeer *made = enet_host_connect(host, &to, channels, 0);
    if (!made)
        return false;
    set_timeout(made, connect_timeout_ms);
    tries.push_back(made);
    return true;
}

void send_low_ttl_probes(const MeetAddress *to, int count)
{
    if (!host)
        return;
    // No service call between the two settings: ENet's own datagrams go out
    // at the usual TTL.
    int usual = 64;
    socklen_t length = sizeof usual;
    if (getsockopt(host->socket, IPPROTO_IP, IP_TTL, reinterpret_cast<char *>(&usual), &length) !=
        0)
        usual = 64;
    const int low = probe_ttl;
    if (setsockopt(host->socket, IPPROTO_IP, IP_TTL, reinterpret_cast<const char *>(&low),
                   sizeof low) != 0)
        return;  // a probe at the usual TTL would reach, and remap, the other router
    // Bytes that no ENet of the game takes (a compressed datagram's header).
    uint8_t probe[4] = {'B', 'V', 'X', 'P'};
    for (int i = 0; i < count; i++) {
        if (to[i].ip == 0 || to[i].port == 0)
            continue;
        const ENetAddress address = enet_address_of(to[i]);
        ENetBuffer buffer;
        buffer.data = probe;
        buffer.dataLength = sizeof probe;
        enet_socket_send(host->socket, &address, &buffer, 1);
    }
    setsockopt(host->socket, IPPROTO_IP, IP_TTL, reinterpret_cast<const char *>(&usual),
               sizeof usual);
}
