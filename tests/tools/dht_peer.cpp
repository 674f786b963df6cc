// bolvex_dht_peer: the game's DHT node on a UDP socket of its own, for the
// swarm test in the simulated internet. As a host it announces the host key
// of a code; as a guest it looks up the host keys of the windows a guest
// tries, and prints the first address found. The DHT's nodes are only those
// given (--bootstrap, addresses in digits): it never uses the default names.
//
//   bolvex_dht_peer --bootstrap A.B.C.D:PORT,... --port PORT (--host CODE | --guest CODE)
//                   [--seconds N]
// Prints "announced" once an announce is done (host), "found A.B.C.D:PORT"
// (guest, then exits 0), and at the end what it sent and the heap the library
// held. Exits 1
// when the time is up with nothing found, 2 on a wrong command line.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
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

bool send_to(void *context, const uint8_t *data, size_t size, DhtPeer to)
{
    const int socket_fd = *static_cast<int *>(context);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = to.host;
    address.sin_port = htons(to.port);
    return sendto(socket_fd, data, size, 0, reinterpret_cast<sockaddr *>(&address),
                  sizeof address) == static_cast<ssize_t>(size);
}

std::string shown(DhtPeer peer)
{
    in_addr address;
    address.s_addr = peer.host;
    return std::string(inet_ntoa(address)) + ":" + std::to_string(peer.port);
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
    for (const DhtName &name : names) {
        in_addr address;
        if (inet_pton(AF_INET, name.host.c_str(), &address) != 1)
            return usage();
    }

    const int socket_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in bound;
    std::memset(&bound, 0, sizeof bound);
    bound.sin_family = AF_INET;
    bound.sin_port = htons(static_cast<uint16_t>(port));
    if (socket_fd < 0 || bind(socket_fd, reinterpret_cast<sockaddr *>(&bound), sizeof bound) != 0) {
        std::perror("bolvex_dht_peer: socket");
        return 1;
    }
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

    static DhtNode node;
    const int64_t start = clock_ms();
    if (!start_dht_node(node, send_to, const_cast<int *>(&socket_fd), start)) {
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
        pollfd readable = {socket_fd, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(wait)) > 0) {
            uint8_t datagram[dht_longest_datagram];
            sockaddr_in from;
            socklen_t from_size = sizeof from;
            const ssize_t got = recvfrom(socket_fd, datagram, sizeof datagram, 0,
                                         reinterpret_cast<sockaddr *>(&from), &from_size);
            if (got > 0) {
                DhtPeer sender;
                sender.host = from.sin_addr.s_addr;
                sender.port = ntohs(from.sin_port);
                dht_node_receive(node, datagram, static_cast<size_t>(got), sender, clock_ms());
            }
        }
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
    // What the library holds (its table, searches and stores): the heap
    // that stopping gives back.
    const size_t held = mallinfo2().uordblks;
    stop_dht_node(node);
    std::printf("the library held %zu bytes\n", held - mallinfo2().uordblks);
    end_dht_lookups(lookups);
    close(socket_fd);
    return host || found ? 0 : 1;
}
