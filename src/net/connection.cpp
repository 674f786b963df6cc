#include "net/connection.h"

#include "net/datagram_filter.h"
#include "net/host_moves.h"
#include "net/lan_host.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#ifdef _WIN32
// IP_TTL from here (4), not winsock.h's (7), which windows.h may bring in.
#include <ws2tcpip.h>
#include <iphlpapi.h>
#else
#include <ifaddrs.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#endif

namespace {

const int channels = 1;
// A message is at most max_message_size bytes; ENet's own defaults (32 MiB a
// packet, 32 MiB waiting) would let a peer make the game hold far more.
const size_t packet_limit = 1024;
const size_t waiting_limit = 16 * 1024;

// ENet waits a reliable command's round-trip timeout before it sends it
// again, doubling the wait each time, and ends the peer when a command's wait
// runs out longer than the peer's timeout after its last copy went, whatever
// else the peer acknowledged meanwhile. ENet 1.3.13 (the Windows build's)
// starts its round trip at 500 ms and takes an eighth of each sample, so its
// waits run about 0.9, 1.8 and 3.6 s: three copies of one checksum lost on a
// bad link ended a link that carried everything else (1.3.15 and later take
// the first sample as it is, and get five copies). Sent again at least this
// often, a command ends the peer only when nothing at all is acknowledged
// for the timeout.
const enet_uint32 longest_resend_wait_ms = 1000;

// How long the goodbye may take: what waits (a Leave) and the disconnect
// acknowledged, lost datagrams sent again.
const auto goodbye_time = std::chrono::seconds(1);

bool started = false;
ENetHost *host = nullptr;
ENetPeer *peer = nullptr;
bool connected = false;
// Where the other player's datagrams come from: the host joined, or the guest
// once it is there. Until then (a host waiting) anyone may knock.
bool peer_known = false;
ENetAddress peer_address;
uint64_t dropped = 0;
uint64_t failed_calls = 0;

// Coming back: ENet binds a peer to its address, so a side whose address
// changed comes back on a new connection. While a match runs each side has
// room for a second peer: on the host, one that knocked and has the return
// bound to present the session's token; on the guest, its own new try.
bool hosting = false;
bool returns_on = false;
uint8_t session_token[session_token_size];
ENetPeer *newcomer = nullptr;
std::chrono::steady_clock::time_point newcomer_since;
// Where the latest knock came from, until ENet has made its connection or the
// bound has passed: ENet's handshake is read from there meanwhile.
bool knocking = false;
ENetAddress knock_address;
const auto return_bound = std::chrono::seconds(3);
uint64_t returns = 0;
// The guest's: where its host is heard from once its public address changed.
HostMoves host_moves = {};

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

DatagramTaker taker = nullptr;

bool same_address(const ENetAddress &a, const ENetAddress &b)
{
    return a.host == b.host && a.port == b.port;
}

ENetAddress enet_address_of(const MeetAddress &a)
{
    ENetAddress e;
    e.host = ENET_HOST_TO_NET_32(a.ip);
    e.port = a.port;
    return e;
}

MeetAddress meet_address_of(const ENetAddress &e)
{
    return MeetAddress{ENET_NET_TO_HOST_32(e.host), e.port};
}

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

// ENet's checksum, in a relayed match: our tag, whatever the bytes (ENet
// writes it into what it sends, and drops what it reads without it).
enet_uint32 ENET_CALLBACK relay_tag_checksum(const ENetBuffer *, size_t)
{
    enet_uint32 tag;
    std::memcpy(&tag, relay_tag, sizeof tag);
    return tag;
}

bool carries_relay_tag(const uint8_t *data, size_t size)
{
    const size_t at = relay_tag_offset(data, size);
    return at && std::memcmp(data + at, relay_tag, meet_tag_size) == 0;
}

// A datagram that only asks ENet for a connection: to no peer yet, its one
// command a connect.
bool asks_to_connect(const uint8_t *data, size_t size)
{
    if (size < sizeof(ENetProtocolHeader) + sizeof(ENetProtocolConnect))
        return false;
    const uint16_t peer_field = static_cast<uint16_t>(data[0] << 8 | data[1]);
    if ((peer_field & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return false;
    const size_t at = peer_field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME
                          ? sizeof(ENetProtocolHeader)
                          : offsetof(ENetProtocolHeader, sentTime);
    return size == at + sizeof(ENetProtocolConnect) &&
           (data[at] & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_CONNECT;
}

bool same_token(const uint8_t *a, const uint8_t *b)
{
    // Every byte looked at, whatever the first that differs.
    uint8_t differs = 0;
    for (size_t i = 0; i < session_token_size; i++)
        differs |= static_cast<uint8_t>(a[i] ^ b[i]);
    return differs == 0;
}

// ENet hands every datagram it reads to this first: what it need not parse
// is dropped unseen, and counted.
int ENET_CALLBACK look_at_datagram(ENetHost *h, ENetEvent *)
{
    if (take_lan_datagram(h))
        return 1;
    // The DHT's nodes are strangers all: sorted out ahead of the rule for them.
    if (taker && taker(h->receivedData, h->receivedDataLength, meet_address_of(h->receivedAddress)))
        return 1;
    if (meet_known && same_address(h->receivedAddress, meet_server) &&
        starts_as_meeting(h->receivedData, h->receivedDataLength)) {
        take_meeting_datagram(h->receivedData, h->receivedDataLength);
        return 1;
    }
    bool from_peer = !peer_known || same_address(h->receivedAddress, peer_address);
    if (relay_tagged && !carries_relay_tag(h->receivedData, h->receivedDataLength)) {
        dropped++;
        return 1;
    }
    if (!from_peer && !hosting && returns_on)
        from_peer = read_as_from_host(host_moves, h, peer_address, newcomer, relay_tagged);
    // In a match the host takes a connection from anywhere, one at a time,
    // to see whether it is its guest come back: ENet's connect first, then
    // only what comes from where that came.
    if (!from_peer && hosting && returns_on) {
        if (newcomer) {
            from_peer = same_address(h->receivedAddress, newcomer->address);
        } else if (knocking) {
            from_peer = same_address(h->receivedAddress, knock_address);
        } else if (asks_to_connect(h->receivedData, h->receivedDataLength)) {
            from_peer = true;
            knocking = true;
            knock_address = h->receivedAddress;
            newcomer_since = std::chrono::steady_clock::now();
        }
    }
    if (judge_datagram(h->receivedData, h->receivedDataLength, from_peer, relay_tagged) ==
        Datagram::Taken)
        return 0;
    dropped++;
    return 1;
}

void know_peer(const ENetAddress &address)
{
    peer_known = true;
    peer_address = address;
}

// The peer that came back takes the old one's place; the old one is let go
// without a word (its address is gone, or will be heard from no more).
void take_back(ENetPeer *returned)
{
    enet_peer_reset(peer);
    peer = returned;
    newcomer = nullptr;
    knocking = false;
    know_peer(peer->address);
    returns++;
}

void let_newcomer_go()
{
    if (newcomer)
        enet_peer_disconnect_now(newcomer, 0);
    newcomer = nullptr;
    knocking = false;
}

// A knock whose handshake ENet has not finished within the bound: its half
// made connection is let go, so that the room is free for the next.
void end_stale_knock()
{
    if (!knocking || newcomer ||
        std::chrono::steady_clock::now() - newcomer_since <= return_bound)
        return;
    for (size_t i = 0; i < host->peerCount; i++) {
        ENetPeer *p = &host->peers[i];
        if (p != peer && p->state != ENET_PEER_STATE_DISCONNECTED &&
            same_address(p->address, knock_address))
            enet_peer_reset(p);
    }
    knocking = false;
}

// Every reliable command in flight to p waits at most longest_resend_wait_ms
// before ENet sends it again; ENet looks at the waits only from
// p->nextTimeout on, so that comes as early as the earliest.
void keep_resends_frequent(ENetPeer *p)
{
    ENetList *sent = &p->sentReliableCommands;
    for (ENetListIterator i = enet_list_begin(sent); i != enet_list_end(sent);
         i = enet_list_next(i)) {
        // The list's node is the command's first field, as ENet's own casts take it.
        ENetOutgoingCommand *command = reinterpret_cast<ENetOutgoingCommand *>(i);
        if (command->roundTripTimeout > longest_resend_wait_ms)
            command->roundTripTimeout = longest_resend_wait_ms;
        const enet_uint32 due = command->sentTime + command->roundTripTimeout;
        if (ENET_TIME_LESS(due, p->nextTimeout))
            p->nextTimeout = due;
    }
}

// One call of ENet's service. A failed call is no end of the link: ENet fails
// one for a datagram too long for its buffer, and some versions after reading
// many datagrams at once. Only ENet's own disconnect, the peer's silence past
// the timeout, or a word of the other side ends it.
int service(ENetEvent &event, uint32_t wait_ms)
{
    const int got = enet_host_service(host, &event, wait_ms);
    if (peer && connected)
        keep_resends_frequent(peer);
    if (got < 0) {
        failed_calls++;
        event.type = ENET_EVENT_TYPE_NONE;
    }
    return got;
}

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

ENetHost *make_host(const ENetAddress *address, size_t peers = 1)
{
    ENetHost *made = enet_host_create(address, peers, channels, 0, 0);
    if (made) {
        made->maximumPacketSize = packet_limit;
        made->maximumWaitingData = waiting_limit;
        made->intercept = look_at_datagram;
    }
    return made;
}

void set_timeout(ENetPeer *p, uint32_t ms)
{
    enet_peer_timeout(p, 0, ms, ms);
}

// ENet's throttle drops unreliable packets when round trips swing, and has been
// seen falling to nothing at 60 packets a second: the inputs repeat until
// acknowledged, so they need no throttle at all. Told to the other side, so
// only once connected: said during the handshake it spoils the connection.
void set_up_connected_peer(ENetPeer *p)
{
    set_timeout(p, connected_timeout_ms);
    enet_peer_throttle_configure(p, 1000, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    p->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

// Everything sent to the peer has arrived. ENet keeps one queue for what
// waits to go from 1.3.16 on, two before.
bool everything_acknowledged(ENetPeer *p)
{
#if ENET_VERSION >= ENET_VERSION_CREATE(1, 3, 16)
    return enet_list_empty(&p->outgoingCommands) && enet_list_empty(&p->sentReliableCommands);
#else
    return enet_list_empty(&p->outgoingReliableCommands) &&
           enet_list_empty(&p->outgoingUnreliableCommands) &&
           enet_list_empty(&p->sentReliableCommands);
#endif
}

void start_figures()
{
    dropped = 0;
    failed_calls = 0;
}

void forget_meeting()
{
    meet_known = false;
    relay_tagged = false;
    replies_held = 0;
    tries.clear();
}

}  // namespace

bool host_on(int port, std::string &problem)
{
    close_link();
    start_figures();
    if (!start_enet(problem))
        return false;
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    // Room for the guest and for the guest come back on a new connection.
    host = make_host(&address, 2);
    hosting = true;
    if (!host) {
        problem = "port " + std::to_string(port) + " could not be opened (in use?)";
        return false;
    }
    return true;
}

bool join_host(const std::string &name, int port, std::string &problem)
{
    close_link();
    start_figures();
    if (!start_enet(problem))
        return false;
    ENetAddress address;
    if (enet_address_set_host(&address, name.c_str()) != 0) {
        problem = "no host called " + name + " was found";
        return false;
    }
    address.port = static_cast<enet_uint16>(port);
    // Room for the connection and, in a match, a new one to come back on.
    host = make_host(nullptr, 2);
    hosting = false;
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
    know_peer(address);
    set_timeout(peer, connect_timeout_ms);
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
    if (hosting && newcomer && std::chrono::steady_clock::now() - newcomer_since > return_bound)
        let_newcomer_go();
    if (hosting)
        end_stale_knock();
    ENetEvent event;
    // A failed call ends this look; the next look reads on.
    if (service(event, 0) <= 0)
        return LinkEvent::None;
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        // One other player only: once one is connected any other is turned
        // away (but, in a match, one that may be the guest come back), and
        // from then on only its datagrams are read. A guest trying several
        // ways keeps the first way through.
        if (connected && event.peer != peer) {
            // The host's knock from elsewhere, to present the token.
            if (hosting && returns_on && !newcomer) {
                newcomer = event.peer;
                knocking = false;
                newcomer_since = std::chrono::steady_clock::now();
                set_up_connected_peer(newcomer);
                return LinkEvent::None;
            }
            // The guest's own new connection went through: it presents the
            // token, first of all, and is the link from now on.
            if (!hosting && event.peer == newcomer) {
                take_back(newcomer);
                set_up_connected_peer(peer);
                Message back = {};
                back.kind = MessageKind::Return;
                std::memcpy(back.token, session_token, session_token_size);
                send_message(back, true);
                return LinkEvent::Returned;
            }
            enet_peer_disconnect_now(event.peer, 0);
            return LinkEvent::None;
        }
        peer = event.peer;
        for (ENetPeer *other : tries)
            if (other != peer)
                enet_peer_disconnect_now(other, 0);
        tries.clear();
        know_peer(peer->address);
        set_up_connected_peer(peer);
        connected = true;
        return LinkEvent::Connected;
    case ENET_EVENT_TYPE_RECEIVE: {
        if (hosting && newcomer && event.peer == newcomer) {
            // Its first word must be the session's token; anything else
            // from a new address is dropped, and the connection with it.
            Message back;
            const bool ours = decode_message(event.packet->data, event.packet->dataLength, back) &&
                              back.kind == MessageKind::Return &&
                              same_token(back.token, session_token);
            enet_packet_destroy(event.packet);
            if (!ours) {
                let_newcomer_go();
                dropped++;
                return LinkEvent::Dropped;
            }
            take_back(newcomer);
            return LinkEvent::Returned;
        }
        const bool ours = event.peer == peer &&
                          decode_message(event.packet->data, event.packet->dataLength, message);
        enet_packet_destroy(event.packet);
        if (ours)
            return LinkEvent::Message;
        dropped++;
        return LinkEvent::Dropped;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (newcomer && event.peer == newcomer) {
            newcomer = nullptr;
            return LinkEvent::None;
        }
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

void drop_peer()
{
    if (!host || !peer)
        return;
    // A guest that joined only as far as ENet and never greeted: its place
    // is free again for a player.
    enet_peer_disconnect_now(peer, 0);
    peer = nullptr;
    connected = false;
    peer_known = false;
}

void close_link()
{
    if (host && peer && connected) {
        // What waits (a Leave) first, every word of it acknowledged, and only
        // then the goodbye: a goodbye that overtakes a message makes ENet
        // on the other side throw the message away, and some versions of
        // ENet's own disconnect_later send the goodbye too soon or never. Up
        // to goodbye_time for both; past that the other side notices the
        // silence within silence_lost_ms.
        const auto until = std::chrono::steady_clock::now() + goodbye_time;
        bool said = false;
        while (std::chrono::steady_clock::now() < until) {
            if (!said && everything_acknowledged(peer)) {
                enet_peer_disconnect(peer, 0);
                said = true;
            }
            ENetEvent event;
            if (service(event, 10) < 0) {
                // Read on after a pause, rather than spin on a bad socket.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == peer)
                break;
        }
    }
    if (host) {
        if (peer)
            enet_peer_reset(peer);
        enet_host_destroy(host);
    }
    host = nullptr;
    peer = nullptr;
    connected = false;
    peer_known = false;
    returns_on = false;
    newcomer = nullptr;
    knocking = false;
    host_moves = HostMoves{};
    forget_meeting();
}

void start_returns(const uint8_t *token)
{
    std::memcpy(session_token, token, session_token_size);
    returns_on = true;
}

bool try_return()
{
    if (!host || hosting || !returns_on || !connected || !peer_known || newcomer)
        return false;
    seed_connect_id(host);
    newcomer = enet_host_connect(host, &peer_address, channels, 0);
    if (!newcomer)
        return false;
    set_timeout(newcomer, connect_timeout_ms);
    return true;
}

bool find_meet_server(const std::string &name, int port, MeetAddress &server,
                      std::string &problem)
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

void take_datagrams_first(DatagramTaker first)
{
    taker = first;
}

bool send_datagram(const MeetAddress &to, const uint8_t *data, size_t size)
{
    if (!host)
        return false;
    const ENetAddress address = enet_address_of(to);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t *>(data);
    buffer.dataLength = size;
    return enet_socket_send(host->socket, &address, &buffer, 1) == static_cast<int>(size);
}

uint16_t connection_port()
{
    ENetAddress bound;
    if (!host || enet_socket_get_address(host->socket, &bound) != 0)
        return 0;
    return bound.port;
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
        if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &b[0], &b[1], &b[2], &b[3],
                        &after) != 4 ||
            b[0] > 255 || b[1] > 255 || b[2] > 255 || b[3] > 255 || b[0] == 127)
            continue;
        return MeetAddress{(b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3], bound.port};
    }
    return none;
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
    if (getsockopt(host->socket, IPPROTO_IP, IP_TTL, reinterpret_cast<char *>(&usual),
                   &length) != 0)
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

MeetAddress peer_meet_address()
{
    if (!peer || !connected)
        return MeetAddress{0, 0};
    return meet_address_of(peer->address);
}

namespace {

void send_through(void *, const Message &message, bool reliable)
{
    send_message(message, reliable);
}

LinkEvent take_from(void *, Message &message)
{
    return next_link_event(message);
}

void drop_through(void *)
{
    drop_peer();
}

}  // namespace

Link connection_link()
{
    return Link{nullptr, send_through, take_from, drop_through};
}

LinkFigures link_figures()
{
    LinkFigures f = {};
    if (peer)
        f.round_trip_ms = peer->roundTripTime;
    f.dropped = dropped;
    f.failed_calls = failed_calls;
    f.returns = returns;
    f.host_moves = host_moves.moves;
    f.host_heard_at = meet_address_of(host_moves.heard_at);
    return f;
}
