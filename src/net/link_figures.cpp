// What the link counts for --verbose and the tests: datagrams refused, failed
// calls, returns, the host's moves, the round trip.
#include "net/connection_state.h"

using namespace connection_parts;

namespace connection_parts {

uint64_t dropped = 0;
uint64_t failed_calls = 0;

void start_figures()
{
    dropped = 0;
    failed_calls = 0;
}

}  // namespace connection_parts

LinkFigures link_figures()
{
    LinkFigures f = {};
    if (peer)
        f.round_trip_ms = peer->roundTripTime;
    f.dropped = dropped;
    f.failed_calls = failed_calls;
    f.returns = returns;
    f.host_moves = host_moves.moves;
    f.host_heard_at = meet_address_of(host_moves.heard_at);
    return f;
}
