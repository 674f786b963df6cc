// Fuzz target: a datagram as anyone on the internet might send it to the
// game's port, judged by the filter ahead of ENet. A datagram it lets through
// must be one ENet can walk: never longer than ENet sends, never compressed.
// Then as the guest judges one from a new address while it connects again:
// what it takes as its host's answer is a datagram the filter takes too.
#include "net/datagram_filter.h"
#include "net/host_moves.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ENetPeer trying = {};
    trying.state = ENET_PEER_STATE_CONNECTING;
    trying.incomingPeerID = 0;
    // The connect id of the real handshake the seeds hold is not known here:
    // a verify-connect that ends the datagram ends with its connect id, so
    // the last four bytes make such inputs prove themselves.
    trying.connectID = 0;
    if (size >= 4)
        std::memcpy(&trying.connectID, data + size - 4, 4);
    for (int with_checksum = 0; with_checksum < 2; with_checksum++) {
        HostMoves moves = {};
        const ENetAddress from = {0x0a000001, 20001};
        if (heard_from_host(moves, from, data, size, &trying, with_checksum) &&
            judge_datagram(data, size, true, with_checksum) != Datagram::Taken)
            std::abort();
    }
    if (judge_datagram(data, size, true) != Datagram::Taken)
        return 0;
    if (size > longest_datagram || size < 2 || (data[0] & 0x40) != 0)
        std::abort();
    return 0;
}
