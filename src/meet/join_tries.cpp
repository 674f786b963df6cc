#include "meet/join_tries.h"

namespace {

// The table of addresses whose joins are counted: an entry to the newest end.
void unlink_try(MeetServer &s, uint32_t at)
{
    JoinTries &e = s.join_table[at];
    (e.newer == no_entry ? s.newest_try : s.join_table[e.newer].older) = e.older;
    (e.older == no_entry ? s.oldest_try : s.join_table[e.older].newer) = e.newer;
}

void link_newest_try(MeetServer &s, uint32_t at)
{
    JoinTries &e = s.join_table[at];
    e.newer = no_entry;
    e.older = s.newest_try;
    if (s.newest_try != no_entry)
        s.join_table[s.newest_try].newer = at;
    s.newest_try = at;
    if (s.oldest_try == no_entry)
        s.oldest_try = at;
}

}  // namespace

// An address may try so many codes at once, and one more every while: a
// guesser's tries, out of the 887,503,681 codes there are, come to nothing.
// A table full of guessers makes room: the least recently seen address is
// forgotten (and gets its tries back), never a new one refused.
bool may_try_a_code(MeetServer &s, uint32_t ip, uint64_t now_ms)
{
    if (s.limits.tracked_ips == 0)
        return true;
    uint32_t at;
    auto found = s.join_tries.find(ip);
    if (found != s.join_tries.end()) {
        at = found->second;
        unlink_try(s, at);
    } else {
        if (s.join_table.size() < s.limits.tracked_ips) {
            at = static_cast<uint32_t>(s.join_table.size());
            s.join_table.push_back(JoinTries{});
        } else {
            at = s.oldest_try;
            unlink_try(s, at);
            s.join_tries.erase(s.join_table[at].ip);
        }
        s.join_table[at] = JoinTries{ip, s.limits.join_tries, now_ms, no_entry, no_entry};
        s.join_tries.emplace(ip, at);
    }
    link_newest_try(s, at);
    JoinTries &tries = s.join_table[at];
    tries.left += double(now_ms - tries.at_ms) / s.limits.join_try_every_ms;
    if (tries.left > s.limits.join_tries)
        tries.left = s.limits.join_tries;
    tries.at_ms = now_ms;
    if (tries.left < 1)
        return false;
    tries.left -= 1;
    return true;
}
