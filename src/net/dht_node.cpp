#include "net/dht_node.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/time.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <dht/dht.h>

#include "net/dht_hooks.h"

namespace {

// What the library is given for its socket: it takes an int, where Windows'
// SOCKET is 64 bits, and never uses it but to hand it back to dht_sendto.
const int socket_token = 1;

// The node the library's calls are made for; the library has one state.
DhtNode *running = nullptr;

// The library's clock is the node's (the caller's), from this second on: its
// timers subtract minutes from it, and take 0 for "never".
const int64_t clock_base_s = 1000000;

sockaddr_in socket_address(DhtPeer peer)
{
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = peer.host;
    address.sin_port = htons(peer.port);
    return address;
}

DhtPeer peer_of(const sockaddr_in &address)
{
    DhtPeer peer;
    peer.host = address.sin_addr.s_addr;
    peer.port = ntohs(address.sin_port);
    return peer;
}

DhtSearch *search_for(DhtNode &node, const unsigned char *key)
{
    for (DhtSearch &search : node.searches)
        if (search.used && std::memcmp(search.key.bytes, key, dht_key_size) == 0)
            return &search;
    return nullptr;
}

void keep_found(DhtNode &node, DhtSearch &search, const uint8_t *compact, size_t size)
{
    for (size_t at = 0; at + 6 <= size; at += 6) {
        DhtPeer peer;
        std::memcpy(&peer.host, compact + at, 4);
        peer.port = static_cast<uint16_t>(compact[at + 4] << 8 | compact[at + 5]);
        if (peer.port == 0)
            continue;
        bool known = false;
        for (int i = 0; i < search.found_count; i++)
            known = known || search.found[i] == peer;
        if (known)
            continue;
        if (search.found_count == dht_most_found) {
            node.counts.found_dropped++;
            continue;
        }
        search.found[search.found_count++] = peer;
    }
}

void on_event(void *closure, int event, const unsigned char *key, const void *data, size_t size)
{
    DhtNode &node = *static_cast<DhtNode *>(closure);
    if (!key)
        return;
    DhtSearch *search = search_for(node, key);
    if (!search)
        return;
    if (event == DHT_EVENT_VALUES && data) {
        keep_found(node, *search, static_cast<const uint8_t *>(data), size);
    } else if (event == DHT_EVENT_SEARCH_DONE && search->running) {
        search->running = false;
        search->rounds++;
        if (search->announced_port != 0)
            search->announce_rounds++;
        const bool announced =
            search->announced_port != 0 && search->nodes_at_start >= dht_announce_nodes;
        // While the node is young a lookup that found nothing is made again
        // after a second: the other side's announce is on its way.
        const bool young = node.now_ms - node.started_ms < dht_young_ms;
        search->again_ms =
            node.now_ms + (announced                           ? dht_announce_again_ms
                           : search->found_count > 0 || !young ? dht_look_up_again_ms
                                                               : dht_look_up_again_empty_ms);
    }
}

// Runs one call of the library's with the node as the one its sends go for.
struct Running {
    explicit Running(DhtNode &node) { running = &node; }
    ~Running() { running = nullptr; }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
};

void set_clock(DhtNode &node, int64_t now_ms)
{
    if (now_ms > node.now_ms)
        node.now_ms = now_ms;
}

void after_periodic(DhtNode &node, time_t wait_s)
{
    // The library asks for at most a few seconds; a second's granularity is its own.
    if (wait_s < 0)
        wait_s = 0;
    if (wait_s > 60)
        wait_s = 60;
    node.periodic_ms = node.now_ms + static_cast<int64_t>(wait_s) * 1000;
}

// Shuns the address of every node named in a datagram under a shunned id:
// compact node info is the id, then 4 bytes of address and 2 of port; the
// sender's own id follows "2:id20:". A node named in a list gets this node's
// own id in the copy the library reads, which makes the library pass over
// it: it would otherwise be asked in a search, and wait there for its
// answer as for a lost one.
void shun_named_nodes(DhtNode &node, uint8_t *data, size_t size, DhtPeer from)
{
    static const char sender_id[] = "2:id20:";
    const size_t prefix = sizeof sender_id - 1;
    const int ids =
        node.shunned_id_count < dht_most_shunned_ids ? node.shunned_id_count : dht_most_shunned_ids;
    for (int k = 0; k < ids; k++) {
        const uint8_t *id = node.shunned_ids[k].bytes;
        for (size_t at = 0; at + dht_key_size <= size; at++) {
            if (data[at] != id[0] || std::memcmp(data + at, id, dht_key_size) != 0)
                continue;
            if (at >= prefix && std::memcmp(data + at - prefix, sender_id, prefix) == 0) {
                dht_node_shun_address(node, from);
            } else if (at + dht_key_size + 6 <= size) {
                const uint8_t *info = data + at + dht_key_size;
                DhtPeer peer;
                std::memcpy(&peer.host, info, 4);
                peer.port = static_cast<uint16_t>(info[4] << 8 | info[5]);
                dht_node_shun_address(node, peer);
                std::memcpy(data + at, node.own_id.bytes, dht_key_size);
                node.counts.shunned_named++;
            }
        }
    }
}

int table_size()
{
    int good = 0, dubious = 0;
    dht_nodes(AF_INET, &good, &dubious, nullptr, nullptr);
    return good + dubious;
}

bool start_search(DhtNode &node, DhtSearch &search)
{
    Running call(node);
    // With no node to ask, the library would end the search at once.
    search.nodes_at_start = table_size();
    if (search.nodes_at_start == 0) {
        search.again_ms = node.now_ms + 250;
        return false;
    }
    if (dht_search(search.key.bytes, search.announced_port, AF_INET, on_event, &node) < 0)
        return false;
    search.running = true;
    return true;
}

bool add_search(DhtNode &node, const DhtKey &key, uint16_t port, int64_t now_ms)
{
    if (!node.started)
        return false;
    set_clock(node, now_ms);
    DhtSearch *search = search_for(node, key.bytes);
    if (!search) {
        for (DhtSearch &free : node.searches)
            if (!free.used && !search)
                search = &free;
        if (!search)
            return false;
        *search = DhtSearch();
        search->used = true;
        search->key = key;
    }
    // A lookup of a key it announces goes on announcing; one running is
    // made again at once with the port (the library starts over from the
    // nodes it has reached, so the announce is a round away).
    const bool now_announced = port != 0 && search->announced_port != port;
    if (port != 0)
        search->announced_port = port;
    search->again_ms = node.now_ms;
    // A search the library cannot start now (its own table of searches is
    // full) is made again at the next tick.
    if (!search->running || now_announced)
        start_search(node, *search);
    return true;
}

}  // namespace

bool operator==(const DhtPeer &a, const DhtPeer &b)
{
    return a.host == b.host && a.port == b.port;
}

bool operator==(const DhtKey &a, const DhtKey &b)
{
    return std::memcmp(a.bytes, b.bytes, dht_key_size) == 0;
}

bool is_dht_datagram(const uint8_t *data, size_t size)
{
    return size >= 2 && size <= dht_longest_datagram && data[0] == 'd' && data[size - 1] == 'e';
}

// --- what the library asks of its user

extern "C" int dht_sendto(int sockfd, const void *buf, int len, int, const struct sockaddr *to,
                          int tolen)
{
    DhtNode *node = running;
    if (!node || !node->started || sockfd != socket_token || len <= 0 || !to ||
        to->sa_family != AF_INET || tolen < static_cast<int>(sizeof(sockaddr_in))) {
        errno = EINVAL;
        return -1;
    }
    const int64_t second = node->now_ms / 1000;
    if (second != node->budget_second) {
        node->budget_second = second;
        node->sends_this_second = 0;
    }
    if (node->sends_this_second >= dht_most_sends_per_second) {
        node->counts.over_budget++;
        errno = EAGAIN;
        return -1;
    }
    node->sends_this_second++;
    sockaddr_in address;
    std::memcpy(&address, to, sizeof address);
    if (!node->send(node->context, static_cast<const uint8_t *>(buf), static_cast<size_t>(len),
                    peer_of(address))) {
        node->counts.send_failed++;
        errno = EAGAIN;
        return -1;
    }
    node->counts.sent++;
    node->counts.bytes_sent += static_cast<uint64_t>(len);
    return len;
}

extern "C" int dht_gettimeofday(struct timeval *tv, struct timezone *)
{
    const int64_t now_ms = running ? running->now_ms : 0;
    tv->tv_sec = static_cast<decltype(tv->tv_sec)>(clock_base_s + now_ms / 1000);
    tv->tv_usec = static_cast<decltype(tv->tv_usec)>(now_ms % 1000 * 1000);
    return 0;
}

extern "C" int dht_blacklisted(const struct sockaddr *sa, int salen)
{
    if (!running || !sa || sa->sa_family != AF_INET ||
        salen < static_cast<int>(sizeof(sockaddr_in)))
        return 0;
    sockaddr_in address;
    std::memcpy(&address, sa, sizeof address);
    if (!dht_node_shuns(*running, peer_of(address)))
        return 0;
    running->counts.shunned++;
    return 1;
}

extern "C" void dht_hash(void *hash_return, int hash_size, const void *v1, int len1, const void *v2,
                         int len2, const void *v3, int len3)
{
    dht_hooks_hash(hash_return, hash_size, v1, len1, v2, len2, v3, len3);
}

extern "C" int dht_random_bytes(void *buf, size_t size)
{
    dht_hooks_random(buf, size);
    return static_cast<int>(size);
}

// --- the node

bool start_dht_node(DhtNode &node, DhtSend send, void *context, int64_t now_ms, const DhtKey *own)
{
    if (running || node.started || !send)
        return false;
    for (DhtSearch &search : node.searches)
        search = DhtSearch();
    node.counts = DhtCounts();
    node.send = send;
    node.context = context;
    node.now_ms = now_ms;
    node.started_ms = now_ms;
    node.periodic_ms = now_ms;
    node.budget_second = -1;
    node.sends_this_second = 0;
    node.shunned_id_count = 0;
    node.shunned_count = 0;
    unsigned char id[20];
    if (own)
        std::memcpy(id, own->bytes, sizeof id);
    else
        dht_hooks_random(id, sizeof id);
    std::memcpy(node.own_id.bytes, id, sizeof id);
    Running call(node);
    node.started = true;
    // No IPv6 socket; no version string, which would only name the program.
    if (dht_init(socket_token, -1, id, nullptr) < 0) {
        node.started = false;
        return false;
    }
    return true;
}

void stop_dht_node(DhtNode &node)
{
    if (!node.started)
        return;
    Running call(node);
    dht_uninit();
    node.started = false;
    for (DhtSearch &search : node.searches)
        search.running = false;
}

void dht_node_receive(DhtNode &node, const uint8_t *data, size_t size, DhtPeer from, int64_t now_ms)
{
    if (!node.started) {
        node.counts.dropped++;
        return;
    }
    if (!is_dht_datagram(data, size)) {
        node.counts.not_dht++;
        return;
    }
    set_clock(node, now_ms);
    std::memcpy(node.buffer, data, size);
    node.buffer[size] = 0;
    shun_named_nodes(node, node.buffer, size, from);
    if (dht_node_shuns(node, from)) {
        node.counts.shunned++;
        return;
    }
    const sockaddr_in address = socket_address(from);
    time_t wait_s = 1;
    node.counts.read++;
    Running call(node);
    dht_periodic(node.buffer, size, reinterpret_cast<const sockaddr *>(&address), sizeof address,
                 &wait_s, on_event, &node);
    after_periodic(node, wait_s);
}

void dht_node_tick(DhtNode &node, int64_t now_ms)
{
    if (!node.started)
        return;
    set_clock(node, now_ms);
    for (DhtSearch &search : node.searches)
        if (search.used && !search.running && node.now_ms >= search.again_ms)
            start_search(node, search);
    if (node.now_ms < node.periodic_ms)
        return;
    time_t wait_s = 1;
    Running call(node);
    dht_periodic(nullptr, 0, nullptr, 0, &wait_s, on_event, &node);
    after_periodic(node, wait_s);
}

int64_t dht_node_wait_ms(const DhtNode &node, int64_t now_ms)
{
    if (!node.started)
        return 1000;
    int64_t due = node.periodic_ms;
    for (const DhtSearch &search : node.searches)
        if (search.used && !search.running && search.again_ms < due)
            due = search.again_ms;
    return due > now_ms ? due - now_ms : 0;
}

bool dht_node_ping(DhtNode &node, DhtPeer peer)
{
    if (!node.started || peer.port == 0)
        return false;
    const sockaddr_in address = socket_address(peer);
    Running call(node);
    return dht_ping_node(reinterpret_cast<const sockaddr *>(&address), sizeof address) >= 0;
}

void dht_node_shun_node(DhtNode &node, const DhtKey &id)
{
    for (int i = 0; i < node.shunned_id_count && i < dht_most_shunned_ids; i++)
        if (node.shunned_ids[i] == id)
            return;
    node.shunned_ids[node.shunned_id_count % dht_most_shunned_ids] = id;
    node.shunned_id_count++;
    if (node.shunned_id_count >= 2 * dht_most_shunned_ids)
        node.shunned_id_count -= dht_most_shunned_ids;
}

void dht_node_shun_address(DhtNode &node, DhtPeer peer)
{
    if (dht_node_shuns(node, peer))
        return;
    node.shunned[node.shunned_count % dht_most_shunned] = peer;
    node.shunned_count++;
    if (node.shunned_count >= 2 * dht_most_shunned)
        node.shunned_count -= dht_most_shunned;
}

bool dht_node_shuns(const DhtNode &node, DhtPeer peer)
{
    for (int i = 0; i < node.shunned_count && i < dht_most_shunned; i++)
        if (node.shunned[i] == peer)
            return true;
    return false;
}

bool dht_node_look_up(DhtNode &node, const DhtKey &key, int64_t now_ms)
{
    return add_search(node, key, 0, now_ms);
}

bool dht_node_announce(DhtNode &node, const DhtKey &key, uint16_t port, int64_t now_ms)
{
    return port != 0 && add_search(node, key, port, now_ms);
}

void dht_node_forget(DhtNode &node, const DhtKey &key)
{
    if (DhtSearch *search = search_for(node, key.bytes))
        *search = DhtSearch();
}

int dht_node_found(const DhtNode &node, const DhtKey &key, DhtPeer *found, int most)
{
    const DhtSearch *search = dht_node_search(node, key);
    if (!search)
        return 0;
    int count = 0;
    for (; count < search->found_count && count < most; count++)
        found[count] = search->found[count];
    return count;
}

const DhtSearch *dht_node_search(const DhtNode &node, const DhtKey &key)
{
    return search_for(const_cast<DhtNode &>(node), key.bytes);
}

int dht_node_good_nodes(const DhtNode &node, DhtPeer *nodes, int most)
{
    if (!node.started || most <= 0)
        return 0;
    // The library's call fills an array of sockaddr_in; a few hundred at most.
    const int asked = most < 512 ? most : 512;
    sockaddr_in addresses[512];
    int count = asked, count6 = 0;
    if (dht_get_nodes(addresses, &count, nullptr, &count6) < 0)
        return 0;
    for (int i = 0; i < count; i++)
        nodes[i] = peer_of(addresses[i]);
    return count;
}

int dht_node_table_size(const DhtNode &node)
{
    if (!node.started)
        return 0;
    return table_size();
}
