// The game's node of the BitTorrent DHT (BEP 5), over Transmission's library
// (third_party/dht): it announces a key and looks keys up, so that a host and
// its guest find each other's addresses with no server of ours. It owns no
// socket: what it sends goes through the callback it is started with (the
// game's own ENet socket, so that the address the DHT stores is the one the
// router gave the game's port), and the datagrams that reach that socket
// and look like the DHT's are handed to it. Its memory is this record and
// the library's stores, both small and bounded; nothing is sent while it is
// not started. The library has one state for the program, so one node at a
// time is started.
#pragma once

#include <cstddef>
#include <cstdint>

// An IPv4 address and port: host as ENet holds it (network byte order), port
// in the machine's order.
struct DhtPeer {
    uint32_t host = 0;
    uint16_t port = 0;
};
bool operator==(const DhtPeer &a, const DhtPeer &b);

const size_t dht_key_size = 20;
// A key of the DHT (an "info hash"): what a peer is announced under.
struct DhtKey {
    uint8_t bytes[dht_key_size] = {};
};
bool operator==(const DhtKey &a, const DhtKey &b);

// The longest datagram handed to the node: ENet's receive buffer, the most
// the game's socket reads at once.
const size_t dht_longest_datagram = 4096;

// Whether a datagram that reached the game's port is the DHT's to read: a
// bencoded dictionary, 'd' first and 'e' last. No datagram of ENet's from
// the game starts so: 'd' as ENet's header has the compressed bit set, which
// the game never uses (the meeting's marker 'M' has it too). Asked ahead of
// the filter's rule for strangers, since the DHT's nodes are all strangers.
bool is_dht_datagram(const uint8_t *data, size_t size);

// Sends data to the address; false when it was not sent.
typedef bool (*DhtSend)(void *context, const uint8_t *data, size_t size, DhtPeer to);

// The keys the node works on at once: a guest looks up the host's key of
// three time windows and announces itself under one or two; a host announces
// one and looks up its guest's of three.
const int dht_most_searches = 6;
// The peers kept for each key, the first found.
const int dht_most_found = 8;
// Datagrams the node may send in a second of its clock: over it, the
// library's sends fail as if lost, and it tries again later.
const int dht_most_sends_per_second = 48;
// How soon a search is made again once it is done: a lookup until its key is
// found, an announce before the nodes forget it (they keep one for 30
// minutes or so).
const int64_t dht_look_up_again_ms = 5000;
// While the node is young (its first dht_young_ms), a lookup that found
// nothing yet (the other side's announce may be on its way) is made again
// sooner: a join started with the node waits on it, and a round asks some
// ten nodes, well within the bound on sends. Later a host waiting for its
// guest costs a fifth of the traffic.
const int64_t dht_look_up_again_empty_ms = 1000;
const int64_t dht_young_ms = 60000;
const int64_t dht_announce_again_ms = 5 * 60 * 1000;
// A search waits for the table to hold a node, and an announce made with
// fewer nodes than this in the table (it ends at once with none, and reaches
// few with few) is made again as soon as a lookup would be.
const int dht_announce_nodes = 8;

// The other side's node, kept away from: its ids (the ids a code's keys give
// it) and the addresses seen under them, the newest kept.
const int dht_most_shunned_ids = 6;
const int dht_most_shunned = 16;

struct DhtSearch {
    bool used = false;
    DhtKey key;
    uint16_t announced_port = 0;  // 0: a lookup alone
    bool running = false;         // between dht_search and its end
    int64_t again_ms = 0;         // when a search that ended is made again
    int rounds = 0;               // searches that ended
    int announce_rounds = 0;      // of them, those that announced
    int nodes_at_start = 0;       // the table's nodes when this round started
    int found_count = 0;
    DhtPeer found[dht_most_found];
};

// What the node has seen and done: for --verbose, the tests and the bounds.
struct DhtCounts {
    uint64_t read = 0;     // datagrams handed to the library
    uint64_t not_dht = 0;  // handed to the node but not the DHT's shape
    uint64_t dropped = 0;  // arrived while the node was not started
    uint64_t sent = 0;     // datagrams sent
    uint64_t bytes_sent = 0;
    uint64_t over_budget = 0;    // sends refused by the bound on sends
    uint64_t send_failed = 0;    // sends the callback did not make
    uint64_t found_dropped = 0;  // peers found beyond dht_most_found
    uint64_t shunned = 0;        // sends and datagrams refused for a shunned address
    uint64_t shunned_named = 0;  // nodes of a shunned id named in a list, passed over
};

struct DhtNode {
    bool started = false;
    DhtSend send = nullptr;
    void *context = nullptr;
    int64_t now_ms = 0;          // the caller's clock, at its last call
    int64_t started_ms = 0;      // when it was started, on that clock
    int64_t periodic_ms = 0;     // when the library wants to run next
    int64_t budget_second = -1;  // the second the send budget is counted in
    int sends_this_second = 0;
    DhtSearch searches[dht_most_searches];
    DhtKey own_id;
    DhtKey shunned_ids[dht_most_shunned_ids];
    int shunned_id_count = 0;  // how many were ever added (a ring)
    DhtPeer shunned[dht_most_shunned];
    int shunned_count = 0;  // a ring too
    DhtCounts counts;
    // A datagram copied here with a 0 after it, as the library requires.
    uint8_t buffer[dht_longest_datagram + 1];
};

// Starts the node with the id given (none: a random one), its sends going to
// send(context, ...); now_ms is the caller's clock (milliseconds, only ever
// increasing). False when another node is started or the library refused.
// The searches, shunned nodes and counts of an earlier start are cleared.
bool start_dht_node(DhtNode &node, DhtSend send, void *context, int64_t now_ms,
                    const DhtKey *id = nullptr);
// Stops it: the library's stores are freed, nothing more is sent, and what
// is handed to it afterwards is counted as dropped.
void stop_dht_node(DhtNode &node);

// A datagram from an address, as it reached the game's socket.
void dht_node_receive(DhtNode &node, const uint8_t *data, size_t size, DhtPeer from,
                      int64_t now_ms);
// Runs what is due: the library's timers, the searches to be made again.
void dht_node_tick(DhtNode &node, int64_t now_ms);
// How long the caller may wait before the next tick, in milliseconds.
int64_t dht_node_wait_ms(const DhtNode &node, int64_t now_ms);

// Asks a node of the DHT to answer (a bootstrap node, a saved one); it is
// taken into the table if it does. False when not started or refused.
bool dht_node_ping(DhtNode &node, DhtPeer peer);

// Keeps the node from ever sending to a node of this id, or to an address:
// a node of the id named in a datagram it reads (a list of nodes, or the
// sender itself) has its address shunned before the library reads it, and
// the library is told that a shunned address is blacklisted, so that it
// neither sends to it nor keeps it. What comes from one is dropped and
// counted (counts.shunned).
void dht_node_shun_node(DhtNode &node, const DhtKey &id);
void dht_node_shun_address(DhtNode &node, DhtPeer peer);
bool dht_node_shuns(const DhtNode &node, DhtPeer peer);

// Looks key up, again and again until forgotten; false when every search is
// in use. Announcing also looks up: port is announced with implied_port, so
// the nodes store the port the datagram came from.
bool dht_node_look_up(DhtNode &node, const DhtKey &key, int64_t now_ms);
bool dht_node_announce(DhtNode &node, const DhtKey &key, uint16_t port, int64_t now_ms);
// Stops working on key: its search's slot is freed and its peers forgotten.
void dht_node_forget(DhtNode &node, const DhtKey &key);
// The peers found under key, into found (up to most); how many.
int dht_node_found(const DhtNode &node, const DhtKey &key, DhtPeer *found, int most);
// The search working on key, or none.
const DhtSearch *dht_node_search(const DhtNode &node, const DhtKey &key);

// The good nodes of the table, into nodes (up to most), to be saved for the
// next start; how many.
int dht_node_good_nodes(const DhtNode &node, DhtPeer *nodes, int most);
// The nodes in the table, good or not.
int dht_node_table_size(const DhtNode &node);
