// The saved list of good DHT nodes, for a quick start the next time: a text
// file in the settings folder, a line "bolvex dht nodes 1" then one IPv4
// address:port a line. What is read back is untrusted like any file: a line
// that is not an address is skipped, a repeated one taken once, and no more
// than dht_saved_most nodes or dht_saved_longest_file bytes are read.
#pragma once

#include <string>

#include "net/dht_node.h"

const int dht_saved_most = 300;
// The longest file read: the most nodes, each on a line of its longest
// ("255.255.255.255:65535\n"), and the first line.
const size_t dht_saved_longest_file = dht_saved_most * 22 + 32;

// The nodes in text, into nodes (up to most); how many.
int read_dht_nodes_text(const std::string &text, DhtPeer *nodes, int most);
std::string dht_nodes_text(const DhtPeer *nodes, int count);

// The nodes saved at path (none when there is no such file or it is not
// readable); how many.
int read_dht_nodes_file(const std::string &path, DhtPeer *nodes, int most);
// Saves the nodes to path, whole or not at all (a new file renamed over the
// old); false when it could not be written.
bool write_dht_nodes_file(const std::string &path, const DhtPeer *nodes, int count);
