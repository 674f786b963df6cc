#include "net/lan_finder.h"

#include "net/connection.h"
#include "net/lan_interfaces.h"
#include "net/lan_messages.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace {

// Answers read at one call at most: a flood costs a frame no more than this.
const int most_reads_a_call = 64;

bool enet_started = false;
bool looking = false;
ENetSocket sock = ENET_SOCKET_NULL;
int ports[2];
int port_count = 0;
uint8_t nonce[lan_nonce_size];
uint32_t queried_ms = 0;
bool queried = false;
std::vector<LanNetwork> networks;
std::vector<LanGame> games;

void new_nonce()
{
    std::random_device source;
    for (size_t i = 0; i < lan_nonce_size; i += 4) {
        const uint32_t bits = source();
        for (size_t b = 0; b < 4; b++)
            nonce[i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

void send_queries(uint32_t now)
{
    // The networks asked again each time: a laptop joins another meanwhile.
    networks = own_lan_networks();
    LanQuery query;
    std::copy(nonce, nonce + lan_nonce_size, query.nonce);
    uint8_t bytes[lan_message_size];
    const size_t size = encode_lan_query(query, bytes, sizeof bytes);
    ENetBuffer buffer;
    buffer.data = bytes;
    buffer.dataLength = size;
    std::vector<uint32_t> sent_to;
    for (const LanNetwork &n : networks) {
        // Two addresses on one network share its broadcast address: one query.
        if (std::find(sent_to.begin(), sent_to.end(), n.broadcast) != sent_to.end())
            continue;
        sent_to.push_back(n.broadcast);
        for (int p = 0; p < port_count; p++) {
            ENetAddress to;
            to.host = ENET_HOST_TO_NET_32(n.broadcast);
            to.port = static_cast<enet_uint16>(ports[p]);
            enet_socket_send(sock, &to, &buffer, 1);
        }
    }
    queried_ms = now;
    queried = true;
}

bool take_answers(uint32_t now)
{
    bool changed = false;
    for (int i = 0; i < most_reads_a_call; i++) {
        uint8_t bytes[lan_message_size + 1];  // one more: a longer one is no answer
        ENetBuffer buffer;
        buffer.data = bytes;
        buffer.dataLength = sizeof bytes;
        ENetAddress from;
        const int got = enet_socket_receive(sock, &from, &buffer, 1);
        if (got == 0)
            break;
        LanAnswer answer;
        const uint32_t ip = ENET_NET_TO_HOST_32(from.host);
        if (got < 0 || !decode_lan_answer(bytes, static_cast<size_t>(got), answer) ||
            !std::equal(nonce, nonce + lan_nonce_size, answer.nonce) ||
            !on_own_network(networks, ip))
            continue;
        if (note_lan_game(games, LanGame{ip, from.port, answer.name, answer.code, now}))
            changed = true;
    }
    return changed;
}

}  // namespace

uint32_t lan_now_ms()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool start_lan_finder(int port)
{
    stop_lan_finder();
    // Sockets need Winsock started on Windows (nothing on Linux); ENet's
    // own hosts start it too, and each start is counted.
    if (!enet_started && enet_initialize() != 0)
        return false;
    enet_started = true;
    sock = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (sock == ENET_SOCKET_NULL)
        return false;
    if (enet_socket_set_option(sock, ENET_SOCKOPT_NONBLOCK, 1) != 0 ||
        enet_socket_set_option(sock, ENET_SOCKOPT_BROADCAST, 1) != 0 ||
        enet_socket_bind(sock, nullptr) != 0) {
        enet_socket_destroy(sock);
        sock = ENET_SOCKET_NULL;
        return false;
    }
    ports[0] = default_port;
    port_count = 1;
    if (port > 0 && port <= 65535 && port != default_port)
        ports[port_count++] = port;
    new_nonce();
    // A new look lists what answers it.
    games.clear();
    queried = false;
    looking = true;
    lan_finder_goes_on();
    return true;
}

bool lan_finder_goes_on()
{
    const uint32_t now = lan_now_ms();
    bool changed = forget_quiet_lan_games(games, now);
    if (!looking)
        return changed;
    if (!queried || now - queried_ms >= lan_query_every_ms)
        send_queries(now);
    return take_answers(now) || changed;
}

void stop_lan_finder()
{
    if (sock != ENET_SOCKET_NULL)
        enet_socket_destroy(sock);
    sock = ENET_SOCKET_NULL;
    looking = false;
}

const std::vector<LanGame> &lan_games()
{
    return games;
}

bool find_lan_game(const std::string &code, uint32_t look_ms, LanGame &game)
{
    lan_finder_goes_on();
    const LanGame *found = lan_game_of_code(games, code, lan_now_ms());
    // A look a moment ago (the screen's) heard every game that answers.
    const bool looked_lately = queried && lan_now_ms() - queried_ms < lan_query_every_ms;
    if (!found && !looked_lately && start_lan_finder(0)) {
        const uint32_t began = lan_now_ms();
        while (!found && lan_now_ms() - began < look_ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lan_finder_goes_on();
            found = lan_game_of_code(games, code, lan_now_ms());
        }
        stop_lan_finder();
    }
    if (found)
        game = *found;
    return found != nullptr;
}
