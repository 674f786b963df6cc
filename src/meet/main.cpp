// bolvex-meet [--address IPV4] [--port PORT] [bounds]: the meeting server. One thread,
// two UDP sockets (the port, and the next one for probes), a poll() loop; it
// writes nothing to disk and tells what it does on stderr.
#include "meet/meet_server.h"
#include "meet/random_source.h"

#include "bolvex_version.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A datagram longer than this is cut by the kernel, and dropped as too long.
const size_t receive_room = 2048;
// How often the loop looks at what is due, and says how it is doing.
const int tick_ms = 50;
const uint64_t report_every_ms = 60000;

volatile std::sig_atomic_t stop_asked = 0;

void ask_stop(int)
{
    stop_asked = 1;
}

uint64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

// The bounds a server's owner may set: the tables are made this size at the
// start, so together they say how much memory the server takes.
struct Bound {
    const char *option;
    size_t MeetLimits::*field;
    const char *what;
};

const Bound bounds[] = {
    {"--codes", &MeetLimits::codes, "codes held at once"},
    {"--codes-per-ip", &MeetLimits::codes_per_ip, "codes one IP address may hold"},
    {"--codes-per-net", &MeetLimits::codes_per_net, "codes one /24 network may hold"},
    {"--sessions", &MeetLimits::sessions, "guests meeting hosts at once"},
    {"--relays", &MeetLimits::relays, "relayed matches at once"},
    {"--relays-per-ip", &MeetLimits::relays_per_ip, "relays one IP address may be in"},
    {"--relays-per-net", &MeetLimits::relays_per_net, "relays one /24 network may be in"},
    {"--counted-addresses", &MeetLimits::tracked_ips, "addresses whose joins are counted"},
};
// Far past what one core serves; a bound against a typing slip.
const size_t largest_bound = 10000000;

void usage(FILE *to)
{
    const MeetLimits defaults;
    std::fprintf(to,
                 "usage: bolvex-meet [--address IPV4] [--port PORT] [--BOUND N]...\n"
                 "       bolvex-meet --help | --version\n"
                 "Meets Bolvex hosts and guests by code: UDP PORT (default %u) for the games,\n"
                 "PORT+1 for their probes. Keeps everything in memory. Bounds (default):\n",
                 static_cast<unsigned>(default_meet_port));
    for (const Bound &b : bounds)
        std::fprintf(to, "  %-20s %s (%zu)\n", b.option, b.what, defaults.*b.field);
}

bool read_bound(const char *text, size_t &out)
{
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno || !*text || *end || v < 1 || static_cast<unsigned long long>(v) > largest_bound)
        return false;
    out = static_cast<size_t>(v);
    return true;
}

const Bound *bound_named(const std::string &option)
{
    for (const Bound &b : bounds)
        if (option == b.option)
            return &b;
    return nullptr;
}

bool read_port_number(const char *text, int &port)
{
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || !*text || *end || v < 1 || v > 65534)
        return false;
    port = static_cast<int>(v);
    return true;
}

int open_socket(uint32_t ip, int port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int sockets[2] = {-1, -1};

void send_datagram(MeetPort port, const MeetAddress &to, const uint8_t *data, size_t size)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.ip);
    a.sin_port = htons(to.port);
    // A full send buffer loses the datagram, as the network might: UDP.
    sendto(sockets[port == MeetPort::Meeting ? 0 : 1], data, size, MSG_DONTWAIT,
           reinterpret_cast<sockaddr *>(&a), sizeof a);
}

void draw_random(uint8_t *out, size_t size)
{
    if (!kernel_random(out, size)) {
        std::fprintf(stderr, "bolvex-meet: the kernel's random source failed: %s\n",
                     std::strerror(errno));
        std::exit(1);
    }
}

// Reads what waits on one socket, a bounded number at a time so the other
// socket and the ticks get their turn.
void read_socket(MeetServer &server, int index)
{
    static uint8_t buffer[receive_room];
    for (int i = 0; i < 256; i++) {
        sockaddr_in from = {};
        socklen_t from_size = sizeof from;
        const ssize_t got = recvfrom(sockets[index], buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr *>(&from), &from_size);
        if (got < 0)
            return;
        const MeetAddress sender = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        const size_t size = static_cast<size_t>(got);
        if (from.sin_family != AF_INET || size > sizeof buffer) {
            // Cut short by the kernel: counted as received, and dropped.
            server.figures.received++;
            server.figures.received_bytes += size;
            server.figures.dropped++;
            continue;
        }
        meet_datagram(server, now_ms(), index == 0 ? MeetPort::Meeting : MeetPort::Probe, sender,
                      buffer, size);
    }
}

void report(const MeetServer &s)
{
    const MeetFigures &f = s.figures;
    std::fprintf(
        stderr,
        "bolvex-meet: %zu codes, %zu sessions (%zu relayed); datagrams in %llu (%llu bytes), "
        "out %llu (%llu bytes), relayed %llu (%llu bytes), over a relay's bound %llu, "
        "without the member's tag %llu, members moved %llu, held for a moved member %llu, "
        "relays ended carrying no match %llu, silences waited out %llu, challenged %llu, refused "
        "%llu, dropped %llu\n",
        s.registrations.size(), s.sessions.size(), s.relays,
        static_cast<unsigned long long>(f.received),
        static_cast<unsigned long long>(f.received_bytes), static_cast<unsigned long long>(f.sent),
        static_cast<unsigned long long>(f.sent_bytes), static_cast<unsigned long long>(f.relayed),
        static_cast<unsigned long long>(f.relayed_bytes),
        static_cast<unsigned long long>(f.relay_over_bound),
        static_cast<unsigned long long>(f.untagged), static_cast<unsigned long long>(f.moved),
        static_cast<unsigned long long>(f.held_for_unproven),
        static_cast<unsigned long long>(f.relays_unused),
        static_cast<unsigned long long>(f.silences_waited),
        static_cast<unsigned long long>(f.challenged), static_cast<unsigned long long>(f.refused),
        static_cast<unsigned long long>(f.dropped));
}

}  // namespace

int main(int argc, char **argv)
{
    uint32_t ip = INADDR_ANY;
    int port = default_meet_port;
    MeetLimits limits;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (const Bound *b = bound_named(arg)) {
            if (i + 1 >= argc || !read_bound(argv[++i], limits.*b->field)) {
                std::fprintf(stderr, "bolvex-meet: %s takes a number from 1 to %zu\n", b->option,
                             largest_bound);
                usage(stderr);
                return 2;
            }
            continue;
        }
        if (arg == "--help") {
            usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("bolvex-meet %s\n", BOLVEX_VERSION);
            return 0;
        }
        if (arg == "--port" && i + 1 < argc) {
            if (!read_port_number(argv[++i], port)) {
                std::fprintf(stderr, "bolvex-meet: the port must be a number from 1 to 65534\n");
                usage(stderr);
                return 2;
            }
        } else if (arg == "--address" && i + 1 < argc) {
            in_addr a;
            if (inet_pton(AF_INET, argv[++i], &a) != 1) {
                std::fprintf(stderr, "bolvex-meet: the address must be an IPv4 address\n");
                usage(stderr);
                return 2;
            }
            ip = ntohl(a.s_addr);
        } else {
            std::fprintf(stderr, "bolvex-meet: what is %s?\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    for (int index = 0; index < 2; index++) {
        sockets[index] = open_socket(ip, port + index);
        if (sockets[index] < 0) {
            std::fprintf(stderr, "bolvex-meet: cannot take UDP port %d: %s\n", port + index,
                         std::strerror(errno));
            return 1;
        }
    }
    std::signal(SIGTERM, ask_stop);
    std::signal(SIGINT, ask_stop);
    std::signal(SIGPIPE, SIG_IGN);

    MeetServer server;
    start_meet_server(server, limits, draw_random, send_datagram);
    char shown[INET_ADDRSTRLEN];
    in_addr a;
    a.s_addr = htonl(ip);
    inet_ntop(AF_INET, &a, shown, sizeof shown);
    std::fprintf(stderr,
                 "bolvex-meet %s: listening on %s, UDP port %d, probes on %d; bounds: %zu codes "
                 "(%zu an address, %zu a /24), %zu sessions, %zu relays (%zu an address, %zu a "
                 "/24), %zu addresses counted\n",
                 BOLVEX_VERSION, shown, port, port + 1, limits.codes, limits.codes_per_ip,
                 limits.codes_per_net, limits.sessions, limits.relays, limits.relays_per_ip,
                 limits.relays_per_net, limits.tracked_ips);

    uint64_t next_report = now_ms() + report_every_ms;
    MeetFigures reported = server.figures;
    while (!stop_asked) {
        pollfd polled[2] = {{sockets[0], POLLIN, 0}, {sockets[1], POLLIN, 0}};
        const int ready = poll(polled, 2, tick_ms);
        if (ready < 0 && errno != EINTR) {
            std::fprintf(stderr, "bolvex-meet: poll failed: %s\n", std::strerror(errno));
            return 1;
        }
        for (int index = 0; index < 2; index++)
            if (ready > 0 && (polled[index].revents & POLLIN))
                read_socket(server, index);
        const uint64_t now = now_ms();
        meet_tick(server, now);
        // Once a minute, if anything happened.
        if (now >= next_report) {
            next_report = now + report_every_ms;
            if (std::memcmp(&reported, &server.figures, sizeof reported) != 0) {
                report(server);
                reported = server.figures;
            }
        }
    }
    report(server);
    std::fprintf(stderr, "bolvex-meet: stopped\n");
    return 0;
}
