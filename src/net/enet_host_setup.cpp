// The ENet host as the game sets it up: started once, its limits, a peer's
// timeouts and throttle, its resends kept frequent, one service call.
#include "net/connection_state.h"

#include <enet/time.h>

using namespace connection_parts;

namespace {

// A message is at most max_message_size bytes; ENet's own defaults (32 MiB a
// packet, 32 MiB waiting) would let a peer make the game hold far more.
const size_t packet_limit = 1024;
const size_t waiting_limit = 16 * 1024;

// ENet waits a reliable command's round-trip timeout before it sends it
// again, doubling the wait each time, and ends the peer when a command's wait
// runs out longer than the peer's timeout after its last copy went, whatever
// else the peer acknowledged meanwhile. ENet 1.3.13 (the Windows build's)
// starts its round trip at 500 ms and takes an eighth of each sample, so its
// waits run about 0.9, 1.8 and 3.6 s: three copies of one checksum lost on a
// bad link ended a link that carried everything else (1.3.15 and later take
// the first sample as it is, and get five copies). Sent again at least this
// often, a command ends the peer only when nothing at all is acknowledged
// for the timeout.
const enet_uint32 longest_resend_wait_ms = 1000;

bool started = false;

// Every reliable command in flight to p waits at most longest_resend_wait_ms
// before ENet sends it again; ENet looks at the waits only from
// p->nextTimeout on, so that comes as early as the earliest.
void keep_resends_frequent(ENetPeer *p)
{
    ENetList *sent = &p->sentReliableCommands;
    for (ENetListIterator i = enet_list_begin(sent); i != enet_list_end(sent);
         i = enet_list_next(i)) {
        // The list's node is the command's first field, as ENet's own casts take it.
        ENetOutgoingCommand *command = reinterpret_cast<ENetOutgoingCommand *>(i);
        if (command->roundTripTimeout > longest_resend_wait_ms)
            command->roundTripTimeout = longest_resend_wait_ms;
        const enet_uint32 due = command->sentTime + command->roundTripTimeout;
        if (ENET_TIME_LESS(due, p->nextTimeout))
            p->nextTimeout = due;
    }
}

}  // namespace

namespace connection_parts {

// One call of ENet's service. A failed call is no end of the link: ENet fails
// one for a datagram too long for its buffer, and some versions after reading
// many datagrams at once. Only ENet's own disconnect, the peer's silence past
// the timeout, or a word of the other side ends it.
int service(ENetEvent &event, uint32_t wait_ms)
{
    const int got = enet_host_service(host, &event, wait_ms);
    if (peer && connected)
        keep_resends_frequent(peer);
    if (got < 0) {
        failed_calls++;
        event.type = ENET_EVENT_TYPE_NONE;
    }
    return got;
}

bool start_enet(std::string &problem)
{
    if (!started) {
        if (enet_initialize() != 0) {
            problem = "the network could not be started";
            return false;
        }
        started = true;
    }
    return true;
}

ENetHost *make_host(const ENetAddress *address, size_t peers)
{
    ENetHost *made = enet_host_create(address, peers, channels, 0, 0);
    if (made) {
        made->maximumPacketSize = packet_limit;
        made->maximumWaitingData = waiting_limit;
        made->intercept = look_at_datagram;
    }
    return made;
}

void set_timeout(ENetPeer *p, uint32_t ms)
{
    enet_peer_timeout(p, 0, ms, ms);
}

// ENet's throttle drops unreliable packets when round trips swing, and has been
// seen falling to nothing at 60 packets a second: the inputs repeat until
// acknowledged, so they need no throttle at all. Told to the other side, so
// only once connected: said during the handshake it spoils the connection.
void set_up_connected_peer(ENetPeer *p)
{
    set_timeout(p, connected_timeout_ms);
    enet_peer_throttle_configure(p, 1000, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    p->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

// Everything sent to the peer has arrived. ENet keeps one queue for what
// waits to go from 1.3.16 on, two before.
bool everything_acknowledged(ENetPeer *p)
{
#if ENET_VERSION >= ENET_VERSION_CREATE(1, 3, 16)
    return enet_list_empty(&p->outgoingCommands) && enet_list_empty(&p->sentReliableCommands);
#else
    return enet_list_empty(&p->outgoingReliableCommands) &&
           enet_list_empty(&p->outgoingUnreliableCommands) &&
           enet_list_empty(&p->sentReliableCommands);
#endif
}

}  // namespace connection_parts
