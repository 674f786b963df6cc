#include "net/dht_join.h"

#include "core/report.h"
#include "core/settings.h"
#include "net/connection.h"
#include "net/dht_bootstrap.h"
#include "net/dht_hooks.h"
#include "net/dht_keys.h"
#include "net/dht_node.h"
#include "net/dht_saved_nodes.h"
#include "net/meet_code.h"
#include "net/meeting.h"
#include "net/worker_thread.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// The host's word to a guest it found: its router is open toward the guest
// now, and the guest may connect. No ENet of the game takes these bytes.
const uint8_t host_here[4] = {'B', 'V', 'X', 'H'};
// How often the host sends it, and the guest its short-lived probes that
// open its own router toward the host; how often the guest tries to connect.
const int64_t probe_every_ms = 1000;
const int64_t try_every_ms = 3500;
// The saved nodes asked at the start: within the node's send budget.
const int saved_nodes_asked = 24;
// With no answer from any node of the DHT this long after the names were
// looked up, the way is taken as gone.
const int64_t no_answer_ms = 10000;
const int most_windows = dht_guest_windows;
const int most_found = 8;
// The ports the DHT's nodes say they saw this side's datagrams come from.
const int most_seen_ports = 4;

int64_t clock_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Keys made on a thread of their own (a derivation takes some 12 ms and
// 8 MiB), shared with it behind a mutex; whoever is last frees it.
struct KeysJob {
    Mutex m;
    bool done = false;
    bool abandoned = false;
    bool ok = false;
    std::string code;
    int count = 0;
    int64_t windows[most_windows] = {};
    DhtKeys keys[most_windows];
};

void make_keys(void *given)
{
    KeysJob *job = static_cast<KeysJob *>(given);
    DhtKeys made[most_windows];
    bool ok = true;
    for (int i = 0; i < job->count; i++)
        ok = make_dht_keys(job->code, job->windows[i], made[i]) && ok;
    bool free_it;
    {
        Held held(job->m);
        for (int i = 0; i < job->count; i++)
            job->keys[i] = made[i];
        job->ok = ok;
        job->done = true;
        free_it = job->abandoned;
    }
    if (free_it)
        delete job;
}

void let_go(KeysJob *&job)
{
    if (!job)
        return;
    bool free_it;
    {
        Held held(job->m);
        free_it = job->done;
        job->abandoned = true;
    }
    if (free_it)
        delete job;
    job = nullptr;
}

struct Join {
    bool on = false;
    DhtRole role = DhtRole::Host;
    std::string code;
    std::string saved_path;
    int64_t started_ms = 0;
    int64_t names_done_ms = 0;
    DhtLookups *lookups = nullptr;
    KeysJob *job = nullptr;
    bool keys_failed = false;
    // The keys in use, and their windows: the host's own window and the one
    // before; the guest's own, the one before and the one after.
    int window_count = 0;
    int64_t windows[most_windows] = {};
    DhtKeys keys[most_windows];
    int found_window = -1;  // the guest: where the host was found
    int64_t next_probe_ms = 0;
    int64_t next_try_ms = 0;
    int tries = 0;
    MeetAddress found[most_found] = {};
    MeetAddress ready_from = {0, 0};
    uint16_t seen_ports[most_seen_ports] = {};
    int seen_count = 0;
    int64_t announced_ms = -1;
    // The saved nodes, asked once the node has started: it starts when its
    // id, made with the keys, is there.
    DhtPeer saved[saved_nodes_asked];
    int saved_count = 0;
    bool node_failed = false;
    DhtView view;
};

Join join;
DhtNode node;

MeetAddress meet_of(DhtPeer peer)
{
    uint8_t b[4];
    std::memcpy(b, &peer.host, 4);
    return MeetAddress{static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3],
                       peer.port};
}

DhtPeer peer_of(const MeetAddress &a)
{
    const uint8_t b[4] = {static_cast<uint8_t>(a.ip >> 24), static_cast<uint8_t>(a.ip >> 16),
                          static_cast<uint8_t>(a.ip >> 8), static_cast<uint8_t>(a.ip)};
    DhtPeer peer;
    std::memcpy(&peer.host, b, 4);
    peer.port = a.port;
    return peer;
}

bool send_through_connection(void *, const uint8_t *data, size_t size, DhtPeer to)
{
    return send_datagram(meet_of(to), data, size);
}

// A reply that begins with BEP 42's "ip" names the address and port the
// node saw this side's datagram come from: a router that gives every
// destination another port shows as ports that differ.
void note_seen_port(const uint8_t *data, size_t size)
{
    static const char ip_field[] = "d2:ip6:";
    const size_t field = sizeof ip_field - 1;
    if (size < field + 6 || std::memcmp(data, ip_field, field) != 0)
        return;
    const uint16_t port = static_cast<uint16_t>(data[field + 4] << 8 | data[field + 5]);
    for (int i = 0; i < join.seen_count; i++)
        if (join.seen_ports[i] == port)
            return;
    if (join.seen_count < most_seen_ports)
        join.seen_ports[join.seen_count++] = port;
    join.view.own_ports_differ = join.seen_count > 1;
}

bool take_datagram(const uint8_t *data, size_t size, const MeetAddress &from)
{
    if (is_dht_datagram(data, size)) {
        if (node.started) {
            join.view.answered = true;
            note_seen_port(data, size);
        }
        dht_node_receive(node, data, size, peer_of(from), clock_ms());
        return true;
    }
    if (!join.on || join.role != DhtRole::Guest || size != sizeof host_here ||
        std::memcmp(data, host_here, size) != 0)
        return false;
    for (int i = 0; i < join.view.found; i++) {
        if (join.found[i].ip != from.ip)
            continue;
        if (!join.view.host_ready)
            report("dht: the host's word came from %s after %lld ms",
                   meet_address_text(from).c_str(),
                   static_cast<long long>(clock_ms() - join.started_ms));
        join.view.host_ready = true;
        join.ready_from = from;
        return true;
    }
    return false;
}

bool start_keys(int64_t unix_now)
{
    KeysJob *job = new KeysJob();
    job->code = join.code;
    if (join.role == DhtRole::Host) {
        // Its own window, the one before and the one after: a guest whose
        // clock is up to a window off announces under one of them.
        job->count = dht_guest_windows;
        dht_windows_to_try(unix_now, job->windows);
    } else {
        job->count = dht_guest_windows;
        dht_windows_to_try(unix_now, job->windows);
    }
    if (!start_detached(make_keys, job)) {
        delete job;
        return false;
    }
    join.job = job;
    return true;
}

void forget_keys()
{
    for (int i = 0; i < join.window_count; i++) {
        dht_node_forget(node, join.keys[i].host);
        dht_node_forget(node, join.keys[i].guest);
    }
    join.window_count = 0;
}

// The node starts with the first keys: its id is its side's node id of its
// own window, and the other side's node ids of every window it tries are
// shunned, so that the two nodes never send each other a query.
bool start_node(const KeysJob &job)
{
    const DhtKey &own = join.role == DhtRole::Host ? job.keys[0].host_node : job.keys[0].guest_node;
    if (!start_dht_node(node, send_through_connection, nullptr, clock_ms(), &own)) {
        join.node_failed = true;
        report("dht: the node did not start");
        return false;
    }
    for (int i = 0; i < join.saved_count; i++)
        dht_node_ping(node, join.saved[i]);
    return true;
}

// The keys made: the host announces its window's host key and looks up the
// guest keys of its window and the two beside it; the guest looks up the host
// keys of its three windows, and announces itself only once it has found the
// host, so that the host's word comes when this side's router is open toward
// the host.
void use_keys(const KeysJob &job)
{
    if (!node.started && !start_node(job))
        return;
    for (int i = 0; i < job.count; i++)
        dht_node_shun_node(node, join.role == DhtRole::Host ? job.keys[i].guest_node
                                                            : job.keys[i].host_node);
    forget_keys();
    join.window_count = job.count;
    for (int i = 0; i < job.count; i++) {
        join.windows[i] = job.windows[i];
        join.keys[i] = job.keys[i];
    }
    const int64_t now = clock_ms();
    if (join.role == DhtRole::Host) {
        dht_node_announce(node, join.keys[0].host, connection_port(), now);
        for (int i = 0; i < join.window_count; i++)
            dht_node_look_up(node, join.keys[i].guest, now);
        join.announced_ms = -1;
    } else {
        for (int i = 0; i < join.window_count; i++)
            dht_node_look_up(node, join.keys[i].host, now);
    }
    join.view.keys_made = true;
}

void take_keys()
{
    if (!join.job)
        return;
    bool done, ok = false;
    KeysJob made;
    {
        Held held(join.job->m);
        done = join.job->done;
        if (done) {
            ok = join.job->ok;
            made.count = join.job->count;
            for (int i = 0; i < made.count; i++) {
                made.windows[i] = join.job->windows[i];
                made.keys[i] = join.job->keys[i];
            }
        }
    }
    if (!done)
        return;
    let_go(join.job);
    if (!ok) {
        join.keys_failed = true;
        report("dht: the keys of the code could not be made");
        return;
    }
    use_keys(made);
    report("dht: keys made for window %lld", static_cast<long long>(made.windows[0]));
}

void take_names()
{
    if (!join.lookups || !node.started)
        return;
    DhtPeer nodes[dht_most_bootstrap_nodes];
    int count = 0;
    if (!dht_lookups_done(join.lookups, nodes, dht_most_bootstrap_nodes, count))
        return;
    for (int i = 0; i < count; i++)
        dht_node_ping(node, nodes[i]);
    join.view.first_nodes += count;
    join.view.names_done = true;
    join.names_done_ms = clock_ms();
    end_dht_lookups(join.lookups);
    join.lookups = nullptr;
    report("dht: %d bootstrap nodes found, %d nodes to start from", count, join.view.first_nodes);
}

// The other side's addresses found under the keys it announces under.
void take_found()
{
    for (int i = 0; i < join.window_count; i++) {
        const DhtKey &key = join.role == DhtRole::Host ? join.keys[i].guest : join.keys[i].host;
        DhtPeer peers[dht_most_found];
        const int count = dht_node_found(node, key, peers, dht_most_found);
        for (int p = 0; p < count; p++) {
            const MeetAddress a = meet_of(peers[p]);
            bool known = false;
            for (int k = 0; k < join.view.found; k++) {
                known = known || join.found[k] == a;
                if (join.found[k].ip == a.ip && join.found[k].port != a.port)
                    join.view.other_ports_differ = true;
            }
            if (known || join.view.found == most_found)
                continue;
            join.found[join.view.found++] = a;
            // Its DHT node is on the same port: never asked as a node.
            dht_node_shun_address(node, peers[p]);
            join.view.found_at = join.found[0];
            report("dht: the %s found at %s after %lld ms",
                   join.role == DhtRole::Host ? "guest" : "host", meet_address_text(a).c_str(),
                   static_cast<long long>(clock_ms() - join.started_ms));
        }
        // The guest, having found its host (and begun to open its router
        // toward it), announces itself under the guest key of that window.
        // Its lookups are done with (the addresses found are kept here), and
        // their sends would only slow the announce within the bound on sends.
        if (join.role == DhtRole::Guest && count > 0 && join.found_window < 0) {
            join.found_window = i;
            for (int w = 0; w < join.window_count; w++)
                dht_node_forget(node, join.keys[w].host);
            dht_node_announce(node, join.keys[i].guest, connection_port(), clock_ms());
            break;
        }
    }
}

void reach_the_other_side(int64_t now)
{
    if (join.view.found == 0 || now < join.next_probe_ms)
        return;
    join.next_probe_ms = now + probe_every_ms;
    if (join.role == DhtRole::Host) {
        for (int i = 0; i < join.view.found; i++)
            send_datagram(join.found[i], host_here, sizeof host_here);
        return;
    }
    // Short-lived: they open this side's router and die before the host's,
    // which would otherwise take them for a stranger's and map the host's
    // flow to another port.
    send_low_ttl_probes(join.found, join.view.found);
    if (join.view.host_ready && now >= join.next_try_ms && try_host_at(join.ready_from)) {
        join.next_try_ms = now + try_every_ms;
        if (join.tries++ == 0)
            report("dht: connecting to the host at %s", meet_address_text(join.ready_from).c_str());
    }
}

}  // namespace

bool start_dht_join(DhtRole role, const std::string &code, const std::string &bootstrap,
                    const std::string &saved_path, std::string &problem)
{
    stop_dht_join();
    std::vector<DhtName> names;
    if (!read_dht_bootstrap(bootstrap.empty() ? dht_default_bootstrap : bootstrap, names)) {
        problem = "the DHT's bootstrap nodes are no list HOST:PORT,...";
        return false;
    }
    take_datagrams_first(take_datagram);
    join = Join();
    join.role = role;
    join.code = code;
    join.saved_path = saved_path;
    join.started_ms = clock_ms();
    join.on = true;
    join.view.on = true;
    if (!start_keys(static_cast<int64_t>(std::time(nullptr)))) {
        stop_dht_join();
        problem = "no thread could be started for the keys";
        return false;
    }
    DhtPeer saved[dht_saved_most];
    const int count =
        saved_path.empty() ? 0 : read_dht_nodes_file(saved_path, saved, dht_saved_most);
    join.saved_count = count < saved_nodes_asked ? count : saved_nodes_asked;
    for (int i = 0; i < join.saved_count; i++)
        join.saved[i] = saved[i];
    join.view.first_nodes = join.saved_count;
    join.lookups = start_dht_lookups(names);
    if (!join.lookups) {
        join.view.names_done = true;
        join.names_done_ms = join.started_ms;
    }
    report("dht: started as the %s, %d saved nodes", role == DhtRole::Host ? "host" : "guest",
           count);
    return true;
}

void dht_join_goes_on()
{
    if (!join.on)
        return;
    take_names();
    take_keys();
    // A host whose window changed announces the new window's key.
    if (join.role == DhtRole::Host && !join.job && join.view.keys_made && !join.keys_failed) {
        const int64_t unix_now = static_cast<int64_t>(std::time(nullptr));
        if (dht_key_window(unix_now) != join.windows[0])
            start_keys(unix_now);
    }
    const int64_t now = clock_ms();
    dht_node_tick(node, now);
    const int announced_window = join.role == DhtRole::Host ? 0 : join.found_window;
    if (join.window_count > 0 && announced_window >= 0 && join.announced_ms < 0) {
        const DhtKeys &keys = join.keys[announced_window];
        const DhtSearch *search =
            dht_node_search(node, join.role == DhtRole::Host ? keys.host : keys.guest);
        if (search && search->announce_rounds > 0) {
            join.announced_ms = now;
            join.view.announced = true;
            report("dht: announced after %lld ms, %d nodes in the table",
                   static_cast<long long>(now - join.started_ms), dht_node_table_size(node));
        }
    }
    take_found();
    reach_the_other_side(now);
    join.view.table = dht_node_table_size(node);
}

DhtView dht_view()
{
    return join.view;
}

bool came_by_dht(const MeetAddress &peer)
{
    for (int i = 0; i < join.view.found; i++)
        if (join.found[i] == peer)
            return true;
    return join.view.host_ready && join.ready_from == peer;
}

std::string dht_join_trouble(bool final)
{
    if (!join.on && !final)
        return std::string();
    if (join.keys_failed)
        return "the code's keys could not be made";
    if (join.node_failed)
        return "the DHT's node did not start";
    const int64_t now = clock_ms();
    if (join.view.names_done && join.view.first_nodes == 0)
        return "no node of the DHT was found (no name of dht_bootstrap was found)";
    if (!join.view.answered && join.view.names_done && now - join.names_done_ms >= no_answer_ms)
        return "no node of the DHT answered";
    if (!final)
        return std::string();
    if (!join.view.answered)
        return "no node of the DHT answered";
    if (join.view.found == 0)
        return "no host of this code was found (mistyped, or its host stopped)";
    if (join.view.other_ports_differ)
        return "the host's router gives every destination another port";
    if (join.view.own_ports_differ)
        return "this machine's router gives every destination another port";
    if (!join.view.host_ready)
        return "the host, found at " + meet_address_text(join.view.found_at) +
               ", was not heard from";
    return "the host at " + meet_address_text(join.ready_from) + " did not let this game in";
}

void stop_dht_join()
{
    let_go(join.job);
    if (join.lookups)
        end_dht_lookups(join.lookups);
    join.lookups = nullptr;
    if (!join.on)
        return;
    join.on = false;
    if (!join.saved_path.empty()) {
        DhtPeer good[dht_saved_most];
        const int count = dht_node_good_nodes(node, good, dht_saved_most);
        if (count > 0 && (!make_folder_for(join.saved_path) ||
                          !write_dht_nodes_file(join.saved_path, good, count)))
            report("dht: the good nodes could not be saved to %s", join.saved_path.c_str());
    }
    const int64_t took = clock_ms() - join.started_ms;
    report("dht: stopped after %lld ms: %llu datagrams sent, %llu bytes (%lld a second), %llu read"
           ", %llu over the send budget, %llu to or from the other side's node refused, %llu "
           "named",
           static_cast<long long>(took), static_cast<unsigned long long>(node.counts.sent),
           static_cast<unsigned long long>(node.counts.bytes_sent),
           static_cast<long long>(took > 0 ? node.counts.bytes_sent * 1000 / took : 0),
           static_cast<unsigned long long>(node.counts.read),
           static_cast<unsigned long long>(node.counts.over_budget),
           static_cast<unsigned long long>(node.counts.shunned),
           static_cast<unsigned long long>(node.counts.shunned_named));
    stop_dht_node(node);
}

uint64_t dht_dropped()
{
    return node.counts.dropped;
}

uint64_t dht_bytes_sent()
{
    return node.counts.bytes_sent;
}
