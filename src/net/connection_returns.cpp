// Coming back from another address (docs/network.md): the host's room for one
// knock at a time and the token it must present, the guest's new try.
#include "net/connection_state.h"

#include <cstring>

using namespace connection_parts;

namespace connection_parts {

// Coming back: ENet binds a peer to its address, so a side whose address
// changed comes back on a new connection. While a match runs each side has
// room for a second peer: on the host, one that knocked and has the return
// bound to present the session's token; on the guest, its own new try.
bool hosting = false;
bool returns_on = false;
uint8_t session_token[session_token_size];
ENetPeer *newcomer = nullptr;
std::chrono::steady_clock::time_point newcomer_since;
// Where the latest knock came from, until ENet has made its connection or the
// bound has passed: ENet's handshake is read from there meanwhile.
bool knocking = false;
ENetAddress knock_address;
uint64_t returns = 0;
// The guest's: where its host is heard from once its public address changed.
HostMoves host_moves = {};

bool same_token(const uint8_t *a, const uint8_t *b)
{
    // Every byte looked at, whatever the first that differs.
    uint8_t differs = 0;
    for (size_t i = 0; i < session_token_size; i++)
        differs |= static_cast<uint8_t>(a[i] ^ b[i]);
    return differs == 0;
}

// The peer that came back takes the old one's place; the old one is let go
// without a word (its address is gone, or will be heard from no more).
void take_back(ENetPeer *returned)
{
    enet_peer_reset(peer);
    peer = returned;
    newcomer = nullptr;
    knocking = false;
    know_peer(peer->address);
    returns++;
}

void let_newcomer_go()
{
    if (newcomer)
        enet_peer_disconnect_now(newcomer, 0);
    newcomer = nullptr;
    knocking = false;
}

// A knock whose handshake ENet has not finished within the bound: its half
// made connection is let go, so that the room is free for the next.
void end_stale_knock()
{
    if (!knocking || newcomer || std::chrono::steady_clock::now() - newcomer_since <= return_bound)
        return;
    for (size_t i = 0; i < host->peerCount; i++) {
        ENetPeer *p = &host->peers[i];
        if (p != peer && p->state != ENET_PEER_STATE_DISCONNECTED &&
            same_address(p->address, knock_address))
            enet_peer_reset(p);
    }
    knocking = false;
}

}  // namespace connection_parts

void start_returns(const uint8_t *token)
{
    std::memcpy(session_token, token, session_token_size);
    returns_on = true;
}

bool try_return()
{
    if (!host || hosting || !returns_on || !connected || !peer_known || newcomer)
        return false;
    seed_connect_id(host);
    newcomer = enet_host_connect(host, &peer_address, channels, 0);
    if (!newcomer)
        return false;
    set_timeout(newcomer, connect_timeout_ms);
    return true;
}
