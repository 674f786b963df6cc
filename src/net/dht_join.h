// Joining by code through the BitTorrent DHT, on the connection's own socket
// (net/connection.h): the host announces itself under its code's host key and
// looks up its guest's key; the guest looks the host up, announces itself
// and opens its router toward the host; the host, once it has found its
// guest, sends it a datagram, which tells the guest that the host's router is
// open too, and the guest connects. Nothing of the DHT runs while no one
// hosts or joins by code; it stops at the greeting, and what comes after is
// dropped and counted. Everything it hears is untrusted.
#pragma once

#include "net/meet_messages.h"

#include <cstdint>
#include <string>

enum class DhtRole { Host, Guest };

// How far the DHT's way has come, for the screens, --verbose and the line
// that says why it did not reach the host.
struct DhtView {
    bool on = false;
    bool keys_made = false;
    bool names_done = false;  // the bootstrap names looked up
    int first_nodes = 0;      // the nodes it started from: saved and named
    bool answered = false;    // a node of the DHT has answered
    int table = 0;            // nodes in the table
    bool announced = false;   // the first announce is done
    int found = 0;            // the other side's addresses found
    MeetAddress found_at = {0, 0};
    bool host_ready = false;          // the guest: the host's datagram came
    bool own_ports_differ = false;    // the nodes saw this side from more than one port
    bool other_ports_differ = false;  // the other side was found under more than one port
};

// Starts the DHT for a code (as on the wire) on the connection that is
// already there (hosting, or a guest's tries): bootstrap is HOST:PORT,...
// (empty: the usual names), saved_path the saved nodes' file (empty: none).
// False with a line for --verbose when it cannot start.
bool start_dht_join(DhtRole role, const std::string &code, const std::string &bootstrap,
                    const std::string &saved_path, std::string &problem);
// Each look of the wait: the node's timers, the names and keys as they come,
// the window's change, the datagrams to the other side, the guest's tries.
void dht_join_goes_on();
DhtView dht_view();
// Whether the one connected came from an address the DHT gave.
bool came_by_dht(const MeetAddress &peer);
// Why the DHT's way has not reached the host, as part of a line for the
// player; empty while it may still.
std::string dht_join_trouble(bool final);
// Stops the node (at the greeting, or when hosting or joining ends) and saves
// its good nodes; the DHT's datagrams that come later are dropped and counted.
void stop_dht_join();
// The DHT's datagrams dropped since the node stopped, and what it sent.
uint64_t dht_dropped();
uint64_t dht_bytes_sent();
