#include "net/dht_saved_nodes.h"

#include <cstdio>
#include <cstring>

namespace {

const char first_line[] = "bolvex dht nodes 1";

// A number of digits only, 0 to most, with no leading zero.
bool read_number(const std::string &text, unsigned long most, unsigned long &value)
{
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0'))
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value <= most;
}

bool read_node(const std::string &line, DhtPeer &peer)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    unsigned long port = 0;
    if (!read_number(line.substr(colon + 1), 65535, port) || port == 0)
        return false;
    uint8_t bytes[4];
    size_t at = 0;
    for (int i = 0; i < 4; i++) {
        const size_t end = i < 3 ? line.find('.', at) : colon;
        if (end == std::string::npos || end > colon)
            return false;
        unsigned long part = 0;
        if (!read_number(line.substr(at, end - at), 255, part))
            return false;
        bytes[i] = static_cast<uint8_t>(part);
        at = end + 1;
    }
    // No node of the DHT is at 0.x.x.x, on loopback or multicast: the
    // library would refuse it all the same.
    if (bytes[0] == 0 || bytes[0] == 127 || bytes[0] >= 224)
        return false;
    std::memcpy(&peer.host, bytes, 4);
    peer.port = static_cast<uint16_t>(port);
    return true;
}

}  // namespace

int read_dht_nodes_text(const std::string &text, DhtPeer *nodes, int most)
{
    int count = 0;
    size_t at = 0;
    bool first = true;
    while (at < text.size() && count < most) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            // Another program's file, or another version's: nothing of it.
            if (line != first_line)
                return 0;
            first = false;
            continue;
        }
        DhtPeer peer;
        if (!read_node(line, peer))
            continue;
        bool known = false;
        for (int i = 0; i < count && !known; i++)
            known = nodes[i] == peer;
        if (!known)
            nodes[count++] = peer;
    }
    return count;
}

std::string dht_nodes_text(const DhtPeer *nodes, int count)
{
    std::string text = std::string(first_line) + "\n";
    for (int i = 0; i < count && i < dht_saved_most; i++) {
        uint8_t bytes[4];
        std::memcpy(bytes, &nodes[i].host, 4);
        char line[32];
        std::snprintf(line, sizeof line, "%u.%u.%u.%u:%u\n", bytes[0], bytes[1], bytes[2], bytes[3],
                      nodes[i].port);
        text += line;
    }
    return text;
}

int read_dht_nodes_file(const std::string &path, DhtPeer *nodes, int most)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::string text(dht_saved_longest_file, '\0');
    const size_t got = std::fread(&text[0], 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    return read_dht_nodes_text(text, nodes, most < dht_saved_most ? most : dht_saved_most);
}

bool write_dht_nodes_file(const std::string &path, const DhtPeer *nodes, int count)
{
    const std::string text = dht_nodes_text(nodes, count);
    const std::string fresh = path + ".new";
    FILE *file = std::fopen(fresh.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::remove(fresh.c_str());
        return false;
    }
#ifdef _WIN32
    // Windows' rename does not replace a file.
    std::remove(path.c_str());
#endif
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        std::remove(fresh.c_str());
        return false;
    }
    return true;
}
