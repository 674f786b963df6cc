// Fuzz target: what the game's DHT node reads, a run of datagrams from a few
// strangers' addresses over some seconds, as anyone on the internet may send
// them to the game's port while it hosts. The node is started, introduced to
// the senders, and announces a key and looks up another; then each datagram
// is handed to it as the game would, and the clock moves. Whatever comes,
// the node stays within its bounds: the library's memory (watched), the
// sends in a second, the peers kept, the table's size; and stopped, it holds
// nothing (the leak check) and sends nothing.
//
// An input is records of: one byte (the sender, low 3 bits; quarter-seconds
// to wait before it, high 5 bits), two bytes of length (big-endian), the
// datagram.
#include "allocation_watch.h"
#include "net/dht_node.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void dht_hooks_reset();

namespace {

// The library's stores at their fullest: under 1,500 routing nodes of about
// 200 bytes, 16 searches of about 2.5 KiB, 64 hashes of 16 peers.
const size_t dht_budget = 1 << 20;
// Datagrams handed to the node per input, at most.
const int most_records = 256;

struct Sends {
    int64_t second = -1;
    int in_second = 0;
    bool stopped = false;
};

Sends sends;
DhtNode node;

bool count_send(void *, const uint8_t *, size_t size, DhtPeer to)
{
    if (sends.stopped || size == 0 || size > 1500 || to.port == 0)
        std::abort();
    const int64_t second = node.now_ms / 1000;
    if (second != sends.second) {
        sends.second = second;
        sends.in_second = 0;
    }
    if (++sends.in_second > dht_most_sends_per_second)
        std::abort();
    return true;
}

DhtPeer sender(int index)
{
    DhtPeer peer;
    const uint8_t bytes[4] = {198, 51, 100, static_cast<uint8_t>(10 + index)};
    std::memcpy(&peer.host, bytes, 4);
    peer.port = static_cast<uint16_t>(6881 + index);
    return peer;
}

DhtKey key_of(uint8_t fill)
{
    DhtKey key;
    std::memset(key.bytes, fill, sizeof key.bytes);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    install_allocation_watch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    dht_hooks_reset();
    sends = Sends();
    int64_t now_ms = 1000;
    watch_allocations(dht_budget);
    if (!start_dht_node(node, count_send, nullptr, now_ms))
        std::abort();
    for (int i = 0; i < 8; i++)
        dht_node_ping(node, sender(i));
    dht_node_announce(node, key_of(0xAA), 4000, now_ms);
    dht_node_look_up(node, key_of(0x55), now_ms);

    size_t at = 0;
    for (int records = 0; records < most_records && at + 3 <= size; records++) {
        const uint8_t head = data[at];
        const size_t length = static_cast<size_t>(data[at + 1] << 8 | data[at + 2]);
        at += 3;
        const size_t taken = length < size - at ? length : size - at;
        now_ms += (head >> 3) * 250;
        dht_node_receive(node, data + at, taken, sender(head & 7), now_ms);
        dht_node_tick(node, now_ms);
        at += taken;
    }
    // A minute more of its own timers.
    for (int i = 0; i < 60; i++) {
        now_ms += 1000;
        dht_node_tick(node, now_ms);
    }
    for (const DhtSearch &search : node.searches)
        if (search.found_count > dht_most_found)
            std::abort();
    if (dht_node_table_size(node) > 1600)
        std::abort();
    stop_dht_node(node);
    stop_watching();
    sends.stopped = true;
    // Stopped, it reads nothing and sends nothing.
    if (size > 0)
        dht_node_receive(node, data, size < dht_longest_datagram ? size : 1, sender(0), now_ms);
    dht_node_tick(node, now_ms + 60000);
    return 0;
}
