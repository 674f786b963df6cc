#include "net/dht_bootstrap.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "core/address.h"
#include "net/worker_thread.h"

const char dht_default_bootstrap[] =
    "router.bittorrent.com:6881,dht.transmissionbt.com:6881,router.utorrent.com:6881";

struct DhtLookups {
    Mutex mutex;
    int holders = 2;  // the caller and the thread
    std::vector<DhtName> names;
    bool done = false;
    int count = 0;
    DhtPeer nodes[dht_most_bootstrap_nodes];
};

namespace {

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void let_go(DhtLookups *lookups)
{
    bool last;
    {
        Held held(lookups->mutex);
        last = --lookups->holders == 0;
    }
    if (last)
        delete lookups;
}

void look_up(void *given)
{
    DhtLookups *lookups = static_cast<DhtLookups *>(given);
    // The names are the thread's to read: the caller never changes them.
    for (const DhtName &name : lookups->names) {
        {
            Held held(lookups->mutex);
            if (lookups->holders == 1)
                break;  // nobody waits for the rest
        }
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo *found = nullptr;
        const std::string port = std::to_string(name.port);
        if (getaddrinfo(name.host.c_str(), port.c_str(), &hints, &found) != 0)
            continue;
        Held held(lookups->mutex);
        for (addrinfo *at = found; at; at = at->ai_next) {
            if (at->ai_family != AF_INET || lookups->count == dht_most_bootstrap_nodes)
                continue;
            sockaddr_in address;
            std::memcpy(&address, at->ai_addr, sizeof address);
            DhtPeer peer;
            peer.host = address.sin_addr.s_addr;
            peer.port = ntohs(address.sin_port);
            bool known = false;
            for (int i = 0; i < lookups->count && !known; i++)
                known = lookups->nodes[i] == peer;
            if (!known)
                lookups->nodes[lookups->count++] = peer;
        }
        freeaddrinfo(found);
    }
    {
        Held held(lookups->mutex);
        lookups->done = true;
    }
    let_go(lookups);
}

}  // namespace

bool read_dht_bootstrap(const std::string &text, std::vector<DhtName> &names)
{
    std::vector<DhtName> read;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        DhtName name;
        name.port = 0;
        if (!read_host_address(trimmed(text.substr(at, end - at)), name.host, name.port) ||
            name.port == 0 || read.size() == dht_most_bootstrap_names)
            return false;
        read.push_back(name);
        at = end + 1;
    }
    names = read;
    return true;
}

DhtLookups *start_dht_lookups(const std::vector<DhtName> &names)
{
    DhtLookups *lookups = new DhtLookups;
    lookups->names = names;
    if (!start_detached(look_up, lookups)) {
        delete lookups;
        return nullptr;
    }
    return lookups;
}

bool dht_lookups_done(DhtLookups *lookups, DhtPeer *nodes, int most, int &count)
{
    Held held(lookups->mutex);
    if (!lookups->done)
        return false;
    count = 0;
    for (; count < lookups->count && count < most; count++)
        nodes[count] = lookups->nodes[count];
    return true;
}

void end_dht_lookups(DhtLookups *lookups)
{
    if (lookups)
        let_go(lookups);
}
