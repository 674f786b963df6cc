// bolvex_dht_peer: the game's DHT node on an ENet host of its own, for the
// swarm tests in the simulated internet, on Linux and under Wine: as in the
// game, the datagrams that reach the host's socket are read in ENet's
// intercept and handed to the node when they look like the DHT's, and the
// node sends through the host's socket (on Windows a 64-bit SOCKET, which
// the library never sees: it is given a token). As a host it announces the
// host key of a code; as a guest it looks up the host keys of the windows a
// guest tries, and prints the first address found. The DHT's nodes are only
// those given (--bootstrap, addresses in digits): it never uses the default
// names.
//
//   bolvex_dht_peer --bootstrap A.B.C.D:PORT,... --port PORT (--host CODE | --guest CODE)
//                   [--seconds N]
// Prints "announced" once an announce is done (host), "found A.B.C.D:PORT"
// (guest, then exits 0), and at the end what it sent and read (and, with
// glibc, the heap the library held). Exits 1 when the time is up with
// nothing found, 2 on a wrong command line.
#include <enet/enet.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "net/dht_bootstrap.h"
#include "net/dht_keys.h"
#include "net/dht_node.h"

namespace {

volatile std::sig_atomic_t stopping = 0;

void on_signal(int)
{
    stopping = 1;
}

int64_t clock_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DhtNode node;

// The node's sends, through the host's own socket, as the game's are.
bool send_to(void *context, const uint8_t *data, size_t size, DhtPeer to)
{
    ENetHost *host = static_cast<ENetHost *>(context);
    ENetAddress address;
    address.host = to.host;
    address.port = to.port;
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t *>(data);
    buffer.dataLength = size;
    return enet_socket_send(host->socket, &address, &buffer, 1) == static_cast<int>(size);
}

// What reaches the host's socket: the DHT's datagrams go to the node, the
// rest to ENet.
int ENET_CALLBACK intercept(ENetHost *host, ENetEvent *)
{
    if (!is_dht_datagram(host->receivedData, host->receivedDataLength))
        return 0;
    DhtPeer sender;
    sender.host = host->receivedAddress.host;
    sender.port = host->receivedAddress.port;
    dht_node_receive(node, host->receivedData, host->receivedDataLength, sender, clock_ms());
    return 1;
}

std::string shown(DhtPeer peer)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&peer.host);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3],
                  peer.port);
    return text;
}

bool is_dotted_quad(const std::string &text)
{
    unsigned parts[4];
    char after;
    return std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                       &after) == 4 &&
           parts[0] < 256 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256;
}

int usage()
{
    std::fprintf(stderr, "usage: bolvex_dht_peer --bootstrap A.B.C.D:PORT,... --port PORT "
                         "(--host CODE | --guest CODE) [--seconds N]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string bootstrap, code;
    bool host = false;
    int port = 0, seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--bootstrap")
            bootstrap = value;
        else if (option == "--port")
            port = std::atoi(value.c_str());
        else if (option == "--host" || option == "--guest") {
            host = option == "--host";
            code = value;
        } else if (option == "--seconds")
            seconds = std::atoi(value.c_str());
        else
            return usage();
    }
    std::vector<DhtName> names;
    if (argc % 2 != 1 || code.empty() || port <= 0 || port > 65535 ||
        !read_dht_bootstrap(bootstrap, names))
        return usage();
    // Addresses in digits only: no name server is asked anything.
    for (const DhtName &name : names)
        if (!is_dotted_quad(name.host))
            return usage();

    if (enet_initialize() != 0) {
        std::fprintf(stderr, "bolvex_dht_peer: ENet did not start\n");
        return 1;
    }
    ENetAddress bound;
    bound.host = ENET_HOST_ANY;
    bound.port = static_cast<uint16_t>(port);
    ENetHost *net = enet_host_create(&bound, 1, 1, 0, 0);
    if (!net) {
        std::fprintf(stderr, "bolvex_dht_peer: no ENet host on port %d\n", port);
        return 1;
    }
    net->intercept = intercept;
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);

    const int64_t unix_now = static_cast<int64_t>(std::time(nullptr));
    std::vector<DhtKey> keys;
    if (host) {
        DhtKeys made;
        if (!make_dht_keys(code, dht_key_window(unix_now), made))
            return usage();
        keys.push_back(made.host);
    } else {
        int64_t windows[dht_guest_windows];
        dht_windows_to_try(unix_now, windows);
        for (int64_t window : windows) {
            DhtKeys made;
            if (!make_dht_keys(code, window, made))
                return usage();
            keys.push_back(made.host);
        }
    }

    const int64_t start = clock_ms();
    if (!start_dht_node(node, send_to, net, start)) {
        std::fprintf(stderr, "bolvex_dht_peer: the node did not start\n");
        return 1;
    }
    DhtLookups *lookups = start_dht_lookups(names);
    bool introduced = false, announced = false, found = false;
    for (const DhtKey &key : keys) {
        if (host)
            dht_node_announce(node, key, static_cast<uint16_t>(port), start);
        else
            dht_node_look_up(node, key, start);
    }
    while (!stopping && clock_ms() - start < seconds * 1000LL && !found) {
        if (!introduced && lookups) {
            DhtPeer nodes[dht_most_bootstrap_nodes];
            int count = 0;
            if (dht_lookups_done(lookups, nodes, dht_most_bootstrap_nodes, count)) {
                for (int i = 0; i < count; i++)
                    dht_node_ping(node, nodes[i]);
                introduced = true;
            }
        }
        const int64_t now = clock_ms();
        int64_t wait = dht_node_wait_ms(node, now);
        if (wait > 100 || !introduced)
            wait = introduced ? 100 : 5;
        if (wait < 0)
            wait = 0;
        // ENet reads what comes within the wait, and the intercept hands the
        // DHT's datagrams to the node. (ENet 1.3.13 gives up after 256 at
        // once, with -1: the next call reads on.)
        ENetEvent event;
        enet_host_service(net, &event, static_cast<enet_uint32>(wait));
        dht_node_tick(node, clock_ms());
        for (const DhtKey &key : keys) {
            const DhtSearch *search = dht_node_search(node, key);
            if (host && !announced && search && search->rounds > 0) {
                announced = true;
                std::printf("announced after %lld ms, %d nodes in the table\n",
                            static_cast<long long>(clock_ms() - start), dht_node_table_size(node));
                std::fflush(stdout);
            }
            DhtPeer peers[dht_most_found];
            const int count = dht_node_found(node, key, peers, dht_most_found);
            if (!host && count > 0) {
                std::printf("found %s after %lld ms\n", shown(peers[0]).c_str(),
                            static_cast<long long>(clock_ms() - start));
                found = true;
                break;
            }
        }
    }
    std::printf("sent %llu datagrams, %llu bytes; read %llu; over the budget %llu\n",
                static_cast<unsigned long long>(node.counts.sent),
                static_cast<unsigned long long>(node.counts.bytes_sent),
                static_cast<unsigned long long>(node.counts.read),
                static_cast<unsigned long long>(node.counts.over_budget));
#ifdef __GLIBC__
    // What the library holds (its table, searches and stores): the heap
    // that stopping gives back.
    const size_t held = mallinfo2().uordblks;
    stop_dht_node(node);
    std::printf("the library held %zu bytes\n", held - mallinfo2().uordblks);
#else
    stop_dht_node(node);
#endif
    std::fflush(stdout);
    end_dht_lookups(lookups);
    enet_host_destroy(net);
    enet_deinitialize();
    return host || found ? 0 : 1;
}
