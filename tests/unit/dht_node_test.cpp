// The game's DHT node against a small DHT of the test's own: a few nodes at
// made-up public addresses that answer as BEP 5 nodes do (ping, find_node,
// get_peers with tokens, announce_peer), with every datagram passed by hand
// between them and the node, so nothing reaches any network. The node's own
// address in it is another made-up one, with the port a router would give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "net/dht_node.h"
#include "net/meet_messages.h"

#include "enet_traffic.h"

namespace {

DhtPeer peer_at(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    DhtPeer peer;
    const uint8_t bytes[4] = {a, b, c, d};
    std::memcpy(&peer.host, bytes, 4);
    peer.port = port;
    return peer;
}

std::string bytes_text(const uint8_t *data, size_t size)
{
    return std::string(reinterpret_cast<const char *>(data), size);
}

std::string compact(DhtPeer peer)
{
    std::string text(reinterpret_cast<const char *>(&peer.host), 4);
    text += static_cast<char>(peer.port >> 8);
    text += static_cast<char>(peer.port & 0xFF);
    return text;
}

std::string string_of(const std::string &text)
{
    return std::to_string(text.size()) + ":" + text;
}

// The bencoded string after key in a dictionary (found by its key alone,
// which is enough for the node's own queries); empty when absent.
std::string value_of(const std::string &datagram, const std::string &key)
{
    const std::string wanted = string_of(key);
    const size_t at = datagram.find(wanted);
    if (at == std::string::npos)
        return "";
    size_t length_at = at + wanted.size();
    const size_t colon = datagram.find(':', length_at);
    if (colon == std::string::npos)
        return "";
    const size_t length =
        std::strtoul(datagram.substr(length_at, colon - length_at).c_str(), nullptr, 10);
    return datagram.substr(colon + 1, length);
}

struct Sent {
    DhtPeer to;
    std::string data;
};

struct FakeNode {
    DhtPeer address;
    std::string id;
    std::map<std::string, std::vector<DhtPeer>> stored;
};

// The test's DHT: the node's datagrams queue up in sent, and deliver() hands
// each to the fake node it is for and the answers back to the node.
struct Swarm {
    DhtNode node;
    DhtPeer node_address = peer_at(203, 0, 113, 7, 41234);
    std::vector<FakeNode> fakes;
    std::deque<Sent> sent;
    std::vector<Sent> log;  // every datagram the node sent
    bool refuse_sends = false;
    int64_t now_ms = 1000;
};

bool capture(void *context, const uint8_t *data, size_t size, DhtPeer to)
{
    Swarm &swarm = *static_cast<Swarm *>(context);
    if (swarm.refuse_sends)
        return false;
    Sent sent{to, bytes_text(data, size)};
    swarm.sent.push_back(sent);
    swarm.log.push_back(sent);
    return true;
}

std::string nodes_of(const Swarm &swarm, const FakeNode &except)
{
    std::string nodes;
    for (const FakeNode &fake : swarm.fakes)
        if (!(fake.address == except.address))
            nodes += fake.id + compact(fake.address);
    return nodes;
}

std::string answer(Swarm &swarm, FakeNode &fake, const std::string &query)
{
    const std::string tid = value_of(query, "t");
    const std::string tail = "e1:t" + string_of(tid) + "1:y1:re";
    const std::string id = "d1:rd2:id20:" + fake.id;
    if (query.find("1:q4:ping") != std::string::npos)
        return id + tail;
    if (query.find("1:q9:find_node") != std::string::npos)
        return id + "5:nodes" + string_of(nodes_of(swarm, fake)) + tail;
    const std::string key = value_of(query, "info_hash");
    if (query.find("1:q9:get_peers") != std::string::npos) {
        std::string reply = id + "5:nodes" + string_of(nodes_of(swarm, fake)) + "5:token" +
                            string_of("tk" + fake.id.substr(0, 2));
        const std::vector<DhtPeer> &peers = fake.stored[key];
        if (!peers.empty()) {
            reply += "6:valuesl";
            for (DhtPeer peer : peers)
                reply += string_of(compact(peer));
            reply += "e";
        }
        return reply + tail;
    }
    if (query.find("1:q13:announce_peer") != std::string::npos) {
        DhtPeer from = swarm.node_address;
        if (query.find("12:implied_porti1e") == std::string::npos) {
            const size_t at = query.find("4:porti");
            from.port = static_cast<uint16_t>(std::atoi(query.c_str() + at + 7));
        }
        fake.stored[key].push_back(from);
        return id + tail;
    }
    return "";
}

// Passes datagrams both ways until none is left, and ticks the node, for
// rounds quarter-seconds of its clock.
void deliver(Swarm &swarm, int rounds = 80)
{
    for (int round = 0; round < rounds; round++) {
        swarm.now_ms += 250;
        dht_node_tick(swarm.node, swarm.now_ms);
        while (!swarm.sent.empty()) {
            const Sent sent = swarm.sent.front();
            swarm.sent.pop_front();
            for (FakeNode &fake : swarm.fakes) {
                if (!(fake.address == sent.to))
                    continue;
                const std::string reply = answer(swarm, fake, sent.data);
                if (!reply.empty())
                    dht_node_receive(swarm.node, reinterpret_cast<const uint8_t *>(reply.data()),
                                     reply.size(), fake.address, swarm.now_ms);
            }
        }
    }
}

void make_fakes(Swarm &swarm, int count)
{
    for (int i = 0; i < count; i++) {
        FakeNode fake;
        fake.address = peer_at(198, 51, 100, static_cast<uint8_t>(10 + i), 6881);
        fake.id = std::string(20, static_cast<char>(0x10 * (i + 1)));
        fake.id[19] = static_cast<char>(i);
        swarm.fakes.push_back(fake);
    }
}

DhtKey key_of(uint8_t fill)
{
    DhtKey key;
    std::memset(key.bytes, fill, sizeof key.bytes);
    return key;
}

class DhtNodeTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        make_fakes(swarm, 6);
        ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, swarm.now_ms));
        for (const FakeNode &fake : swarm.fakes)
            ASSERT_TRUE(dht_node_ping(swarm.node, fake.address));
        deliver(swarm);
    }
    void TearDown() override { stop_dht_node(swarm.node); }
    Swarm swarm;
};

TEST_F(DhtNodeTest, the_pinged_nodes_fill_its_table)
{
    EXPECT_EQ(dht_node_table_size(swarm.node), 6);
    DhtPeer good[16];
    const int count = dht_node_good_nodes(swarm.node, good, 16);
    EXPECT_EQ(count, 6);
    for (int i = 0; i < count; i++) {
        bool known = false;
        for (const FakeNode &fake : swarm.fakes)
            known = known || fake.address == good[i];
        EXPECT_TRUE(known);
    }
    EXPECT_EQ(dht_node_good_nodes(swarm.node, good, 2), 2);
}

TEST_F(DhtNodeTest, an_announce_says_implied_port_and_a_look_up_finds_the_router_given_port)
{
    const DhtKey key = key_of(0xA5);
    ASSERT_TRUE(dht_node_announce(swarm.node, key, 4000, swarm.now_ms));
    deliver(swarm, 240);
    int announces = 0;
    for (const Sent &sent : swarm.log) {
        if (sent.data.find("1:q13:announce_peer") == std::string::npos)
            continue;
        announces++;
        EXPECT_NE(sent.data.find("12:implied_porti1e"), std::string::npos) << sent.data;
        EXPECT_EQ(value_of(sent.data, "info_hash"), bytes_text(key.bytes, dht_key_size));
    }
    EXPECT_GT(announces, 0);
    const DhtSearch *search = dht_node_search(swarm.node, key);
    ASSERT_NE(search, nullptr);
    EXPECT_GE(search->rounds, 1);

    // Another key, looked up: what the nodes hold under it, the port as the
    // datagram came (the router's), not the port named.
    const DhtKey other = key_of(0x3C);
    const DhtPeer elsewhere = peer_at(192, 0, 2, 44, 50000);
    swarm.fakes[2].stored[bytes_text(other.bytes, dht_key_size)].push_back(elsewhere);
    swarm.fakes[4].stored[bytes_text(other.bytes, dht_key_size)].push_back(swarm.node_address);
    ASSERT_TRUE(dht_node_look_up(swarm.node, other, swarm.now_ms));
    deliver(swarm);
    DhtPeer found[dht_most_found];
    const int count = dht_node_found(swarm.node, other, found, dht_most_found);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE((found[0] == elsewhere && found[1] == swarm.node_address) ||
                (found[1] == elsewhere && found[0] == swarm.node_address));
    // The nodes stored the port the announces came from, the router's.
    int stored = 0;
    for (FakeNode &fake : swarm.fakes)
        for (DhtPeer peer : fake.stored[bytes_text(key.bytes, dht_key_size)]) {
            EXPECT_TRUE(peer == swarm.node_address);
            stored++;
        }
    EXPECT_GT(stored, 0);
}

TEST_F(DhtNodeTest, the_peers_kept_are_bounded_and_a_forgotten_key_keeps_none)
{
    const DhtKey key = key_of(0x77);
    for (int i = 0; i < 20; i++)
        swarm.fakes[i % 6].stored[bytes_text(key.bytes, dht_key_size)].push_back(
            peer_at(192, 0, 2, static_cast<uint8_t>(i + 1), 7000));
    ASSERT_TRUE(dht_node_look_up(swarm.node, key, swarm.now_ms));
    deliver(swarm);
    DhtPeer found[32];
    EXPECT_EQ(dht_node_found(swarm.node, key, found, 32), dht_most_found);
    EXPECT_GT(swarm.node.counts.found_dropped, 0u);
    dht_node_forget(swarm.node, key);
    EXPECT_EQ(dht_node_found(swarm.node, key, found, 32), 0);
    EXPECT_EQ(dht_node_search(swarm.node, key), nullptr);
}

TEST_F(DhtNodeTest, searches_beyond_its_slots_are_refused)
{
    for (int i = 0; i < dht_most_searches; i++)
        EXPECT_TRUE(dht_node_look_up(swarm.node, key_of(static_cast<uint8_t>(i + 1)), 0));
    EXPECT_FALSE(dht_node_look_up(swarm.node, key_of(0xEE), 0));
    // The same key again takes no new slot.
    EXPECT_TRUE(dht_node_look_up(swarm.node, key_of(1), 0));
    EXPECT_FALSE(dht_node_announce(swarm.node, key_of(2), 0, 0)) << "port 0 is no announce";
}

TEST_F(DhtNodeTest, a_look_up_is_made_again_until_forgotten)
{
    const DhtKey key = key_of(0x42);
    ASSERT_TRUE(dht_node_look_up(swarm.node, key, swarm.now_ms));
    // A minute of its clock: a search ends within seconds (its steps are 3
    // to 6 s apart), and is made again 5 s after.
    deliver(swarm, 240);
    const DhtSearch *search = dht_node_search(swarm.node, key);
    ASSERT_NE(search, nullptr);
    const int rounds = search->rounds;
    EXPECT_GE(rounds, 1);
    deliver(swarm, 240);
    EXPECT_GT(search->rounds, rounds);
    // Forgotten, it is made no more: no get_peers for it from then on.
    dht_node_forget(swarm.node, key);
    deliver(swarm);
    swarm.log.clear();
    deliver(swarm);
    for (const Sent &sent : swarm.log)
        EXPECT_EQ(sent.data.find("9:info_hash20:" + bytes_text(key.bytes, dht_key_size)),
                  std::string::npos);
}

// The wait before a lookup that found nothing is made again, seen as its
// round ends (within a quarter second of the clock).
int64_t wait_after_next_round(Swarm &swarm, const DhtSearch *search)
{
    const int rounds = search->rounds;
    for (int i = 0; i < 400 && search->rounds == rounds; i++)
        deliver(swarm, 1);
    EXPECT_GT(search->rounds, rounds);
    return search->again_ms - swarm.now_ms;
}

TEST_F(DhtNodeTest, a_look_up_that_found_nothing_is_made_again_soon_only_in_the_first_minute)
{
    const DhtKey key = key_of(0x43);
    ASSERT_TRUE(dht_node_look_up(swarm.node, key, swarm.now_ms));
    const DhtSearch *search = dht_node_search(swarm.node, key);
    ASSERT_NE(search, nullptr);
    EXPECT_LE(wait_after_next_round(swarm, search), dht_look_up_again_empty_ms);
    // Past the node's young minute: as a lookup that found something.
    while (swarm.now_ms - swarm.node.started_ms < dht_young_ms)
        deliver(swarm, 1);
    const int64_t wait = wait_after_next_round(swarm, search);
    EXPECT_GT(wait, dht_look_up_again_empty_ms);
    EXPECT_LE(wait, dht_look_up_again_ms);
    EXPECT_EQ(search->found_count, 0);
}

TEST_F(DhtNodeTest, sends_beyond_the_budget_of_a_second_are_refused)
{
    // Many pings in one millisecond of the node's clock.
    for (int i = 0; i < 3 * dht_most_sends_per_second; i++)
        dht_node_ping(swarm.node, peer_at(192, 0, 2, static_cast<uint8_t>(i % 250 + 1),
                                          static_cast<uint16_t>(1000 + i)));
    size_t sent_this_second = 0;
    const int64_t second = swarm.node.now_ms / 1000;
    EXPECT_EQ(swarm.node.budget_second, second);
    sent_this_second = static_cast<size_t>(swarm.node.sends_this_second);
    EXPECT_EQ(sent_this_second, static_cast<size_t>(dht_most_sends_per_second));
    EXPECT_GT(swarm.node.counts.over_budget, 0u);
}

TEST_F(DhtNodeTest, what_is_not_the_dht_s_is_not_read)
{
    const uint64_t read = swarm.node.counts.read;
    const uint8_t enet_like[] = {0x80, 0x00, 0x12, 0x34, 0x01};
    dht_node_receive(swarm.node, enet_like, sizeof enet_like, swarm.fakes[0].address, 0);
    EXPECT_EQ(swarm.node.counts.read, read);
    EXPECT_EQ(swarm.node.counts.not_dht, 1u);
}

// The other game's node, named in the lists of the nodes it asks: never
// asked, never kept, and what it sends is not read, from its own address or
// from any other its id comes from; the rest of the DHT is asked as before.
TEST(DhtNode, the_other_side_s_node_is_never_asked_and_never_read)
{
    Swarm swarm;
    make_fakes(swarm, 6);
    FakeNode &other = swarm.fakes[5];
    DhtKey other_id;
    std::memcpy(other_id.bytes, other.id.data(), dht_key_size);
    const DhtKey own = key_of(0x77);
    ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, swarm.now_ms, &own));
    dht_node_shun_node(swarm.node, other_id);
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(dht_node_ping(swarm.node, swarm.fakes[i].address));
    deliver(swarm);
    ASSERT_TRUE(dht_node_look_up(swarm.node, key_of(0xA5), swarm.now_ms));
    deliver(swarm, 40);
    int to_others = 0;
    for (const Sent &sent : swarm.log) {
        EXPECT_FALSE(sent.to == other.address) << "asked the other side's node";
        EXPECT_EQ(value_of(sent.data, "id"), bytes_text(own.bytes, dht_key_size));
        to_others += sent.to == swarm.fakes[0].address ? 1 : 0;
    }
    EXPECT_GT(to_others, 1) << "the rest of the DHT is asked";
    EXPECT_GT(swarm.node.counts.shunned_named, 0u);
    EXPECT_TRUE(dht_node_shuns(swarm.node, other.address));
    EXPECT_EQ(dht_node_table_size(swarm.node), 5);

    // Its queries are not read, nor answered: from its address, or under its
    // id from another.
    const DhtPeer moved = peer_at(192, 0, 2, 9, 7007);
    for (DhtPeer from : {other.address, moved}) {
        const size_t sent_before = swarm.log.size();
        const uint64_t read = swarm.node.counts.read;
        const std::string ping = "d1:ad2:id20:" + other.id + "e1:q4:ping1:t2:aa1:y1:qe";
        dht_node_receive(swarm.node, reinterpret_cast<const uint8_t *>(ping.data()), ping.size(),
                         from, swarm.now_ms);
        EXPECT_EQ(swarm.node.counts.read, read);
        for (size_t i = sent_before; i < swarm.log.size(); i++)
            EXPECT_FALSE(swarm.log[i].to == from) << "answered the other side's node";
        EXPECT_TRUE(dht_node_shuns(swarm.node, from));
    }
    // Another stranger's ping is read and answered.
    const std::string ping = "d1:ad2:id20:" + std::string(20, 'q') + "e1:q4:ping1:t2:bb1:y1:qe";
    const size_t sent_before = swarm.log.size();
    const DhtPeer stranger = peer_at(192, 0, 2, 10, 6881);
    dht_node_receive(swarm.node, reinterpret_cast<const uint8_t *>(ping.data()), ping.size(),
                     stranger, swarm.now_ms);
    int answers = 0;
    for (size_t i = sent_before; i < swarm.log.size(); i++)
        answers += swarm.log[i].to == stranger ? 1 : 0;
    EXPECT_EQ(answers, 1);
    stop_dht_node(swarm.node);
}

// The shunned are a ring: the newest kept, a repeat not added twice.
TEST(DhtNode, the_shunned_addresses_are_bounded)
{
    Swarm swarm;
    ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, 0));
    for (int i = 0; i < 3 * dht_most_shunned; i++) {
        dht_node_shun_address(swarm.node, peer_at(192, 0, 2, static_cast<uint8_t>(i), 7000));
        dht_node_shun_address(swarm.node, peer_at(192, 0, 2, static_cast<uint8_t>(i), 7000));
    }
    for (int i = 0; i < 3 * dht_most_shunned; i++)
        EXPECT_EQ(dht_node_shuns(swarm.node, peer_at(192, 0, 2, static_cast<uint8_t>(i), 7000)),
                  i >= 2 * dht_most_shunned)
            << i;
    stop_dht_node(swarm.node);
    ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, 0));
    EXPECT_FALSE(dht_node_shuns(swarm.node, peer_at(192, 0, 2, 47, 7000))) << "a new start";
    stop_dht_node(swarm.node);
}

TEST(DhtNode, nothing_is_sent_while_it_is_not_started_and_what_comes_is_counted)
{
    Swarm swarm;
    make_fakes(swarm, 3);
    const DhtKey key = key_of(9);
    EXPECT_FALSE(dht_node_ping(swarm.node, swarm.fakes[0].address));
    EXPECT_FALSE(dht_node_look_up(swarm.node, key, 0));
    EXPECT_FALSE(dht_node_announce(swarm.node, key, 5000, 0));
    dht_node_tick(swarm.node, 100000);
    const std::string ping = "d1:ad2:id20:abcdefghij0123456789e1:q4:ping1:t2:aa1:y1:qe";
    dht_node_receive(swarm.node, reinterpret_cast<const uint8_t *>(ping.data()), ping.size(),
                     swarm.fakes[0].address, 0);
    EXPECT_TRUE(swarm.log.empty());
    EXPECT_EQ(swarm.node.counts.dropped, 1u);

    // Started, stopped: the same again, and the library's state is gone, so
    // that another start works.
    ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, 0));
    DhtNode second;
    EXPECT_FALSE(start_dht_node(second, capture, &swarm, 0)) << "two nodes at once";
    dht_node_receive(swarm.node, reinterpret_cast<const uint8_t *>(ping.data()), ping.size(),
                     swarm.fakes[0].address, 0);
    ASSERT_GE(swarm.log.size(), 1u);
    EXPECT_NE(swarm.log[0].data.find("1:y1:r"), std::string::npos) << "the ping is answered";
    EXPECT_TRUE(swarm.log[0].to == swarm.fakes[0].address);
    stop_dht_node(swarm.node);
    swarm.log.clear();
    EXPECT_FALSE(dht_node_ping(swarm.node, swarm.fakes[0].address));
    dht_node_receive(swarm.node, reinterpret_cast<const uint8_t *>(ping.data()), ping.size(),
                     swarm.fakes[0].address, 0);
    dht_node_tick(swarm.node, 200000);
    EXPECT_TRUE(swarm.log.empty());
    EXPECT_EQ(swarm.node.counts.dropped, 1u);
    ASSERT_TRUE(start_dht_node(second, capture, &swarm, 0));
    stop_dht_node(second);
}

TEST(DhtNode, a_search_waits_for_a_node_and_an_announce_to_few_is_made_again_soon)
{
    Swarm swarm;
    make_fakes(swarm, 6);
    ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, swarm.now_ms));
    const DhtKey key = key_of(0x61);
    ASSERT_TRUE(dht_node_announce(swarm.node, key, 4000, swarm.now_ms));
    deliver(swarm, 40);
    const DhtSearch *search = dht_node_search(swarm.node, key);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->rounds, 0) << "no round ended with no node to ask";
    EXPECT_TRUE(swarm.log.empty());

    // Six nodes, fewer than an announce wants: made again as soon as a lookup.
    for (const FakeNode &fake : swarm.fakes)
        dht_node_ping(swarm.node, fake.address);
    deliver(swarm, 240);
    ASSERT_GE(search->rounds, 1);
    EXPECT_EQ(search->nodes_at_start, 6);
    EXPECT_TRUE(search->running || search->again_ms - swarm.now_ms <= dht_look_up_again_ms);
    stop_dht_node(swarm.node);
}

// What a stranger's node asks of the node, and its answer (empty: none).
std::string ask(Swarm &swarm, DhtPeer from, const std::string &query)
{
    swarm.sent.clear();
    swarm.now_ms += 50;  // within the library's rate of answers and the node's sends
    dht_node_receive(swarm.node, reinterpret_cast<const uint8_t *>(query.data()), query.size(),
                     from, swarm.now_ms);
    for (const Sent &sent : swarm.sent)
        if (sent.to == from && sent.data.find("1:y1:r") != std::string::npos)
            return sent.data;
    return "";
}

std::string asker_id(int n)
{
    std::string id(20, 'n');
    id[0] = static_cast<char>(n >> 8);
    id[1] = static_cast<char>(n & 0xFF);
    return id;
}

// Announces from as a stranger's peer, with the token a get_peers gave it.
bool announce_to_node(Swarm &swarm, DhtPeer from, int n, const std::string &key)
{
    const std::string head = "d1:ad2:id20:" + asker_id(n) + "9:info_hash20:" + key;
    const std::string reply = ask(swarm, from, head + "e1:q9:get_peers1:t2:gp1:y1:qe");
    const std::string token = value_of(reply, "token");
    if (token.empty())
        return false;
    const std::string ack =
        ask(swarm, from,
            head + "4:porti6881e5:token" + string_of(token) + "e1:q13:announce_peer1:t2:ap1:y1:qe");
    return !ack.empty();
}

// The peers the node holds under key, as its get_peers answer lists them.
int peers_held(Swarm &swarm, const std::string &key)
{
    const DhtPeer asker = peer_at(203, 0, 113, 250, 6881);
    const std::string reply = ask(swarm, asker,
                                  "d1:ad2:id20:" + asker_id(9999) + "9:info_hash20:" + key +
                                      "e1:q9:get_peers1:t2:gq1:y1:qe");
    size_t at = reply.find("6:valuesl");
    if (at == std::string::npos)
        return 0;
    int count = 0;
    for (at += 9; at + 8 <= reply.size() && reply.compare(at, 2, "6:") == 0; at += 8)
        count++;
    return count;
}

TEST(DhtNode, what_it_stores_for_strangers_is_bounded)
{
    // The library's defaults would hold 16384 keys of 2048 peers each.
    Swarm swarm;
    ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, swarm.now_ms));
    std::vector<std::string> keys;
    int announced = 0;
    for (int n = 0; n < 150; n++) {
        std::string key(20, 'k');
        key[0] = static_cast<char>(n);
        keys.push_back(key);
        const DhtPeer from = peer_at(192, 0, 2, static_cast<uint8_t>(n + 1), 6881);
        announced += announce_to_node(swarm, from, n, key) ? 1 : 0;
    }
    EXPECT_GE(announced, 64);
    int held = 0;
    for (const std::string &key : keys)
        held += peers_held(swarm, key) > 0 ? 1 : 0;
    EXPECT_EQ(held, 64) << "keys held";

    // Many peers under one key it holds: 16 kept.
    for (int n = 0; n < 40; n++)
        announce_to_node(swarm, peer_at(198, 18, 7, static_cast<uint8_t>(n + 1), 6881), 200 + n,
                         keys[0]);
    EXPECT_EQ(peers_held(swarm, keys[0]), 16) << "peers held under one key";
    stop_dht_node(swarm.node);
}

TEST(DhtNode, the_game_s_random_draws_do_not_move)
{
    // The offline game's draws are rand()'s; the library's must not be.
    std::srand(20270103);
    std::vector<int> alone;
    for (int i = 0; i < 32; i++)
        alone.push_back(std::rand());

    std::srand(20270103);
    std::vector<int> beside;
    for (int i = 0; i < 16; i++)
        beside.push_back(std::rand());
    {
        Swarm swarm;
        make_fakes(swarm, 6);
        ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, swarm.now_ms));
        for (const FakeNode &fake : swarm.fakes)
            dht_node_ping(swarm.node, fake.address);
        deliver(swarm);
        dht_node_announce(swarm.node, key_of(1), 3000, swarm.now_ms);
        dht_node_look_up(swarm.node, key_of(2), swarm.now_ms);
        deliver(swarm);
        ASSERT_GT(swarm.log.size(), 20u);
        stop_dht_node(swarm.node);
    }
    for (int i = 0; i < 16; i++)
        beside.push_back(std::rand());
    EXPECT_EQ(beside, alone);
}

TEST(DhtNode, a_refused_send_is_counted_and_nothing_is_kept)
{
    Swarm swarm;
    make_fakes(swarm, 2);
    swarm.refuse_sends = true;
    ASSERT_TRUE(start_dht_node(swarm.node, capture, &swarm, 0));
    dht_node_ping(swarm.node, swarm.fakes[0].address);
    EXPECT_EQ(swarm.node.counts.sent, 0u);
    EXPECT_EQ(swarm.node.counts.send_failed, 1u);
    stop_dht_node(swarm.node);
}

// --- which datagrams are the DHT's

std::vector<uint8_t> bytes_of(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(DhtDatagram, the_dht_s_own_are_its_and_enet_s_and_the_meeting_s_are_not)
{
    const std::string id(20, 'i');
    const std::vector<std::pair<std::string, bool>> cases = {
        {"d1:ad2:id20:" + id + "e1:q4:ping1:t2:aa1:y1:qe", true},
        {"d1:rd2:id20:" + id + "e1:t2:aa1:y1:re", true},
        // A reply that tells the asker its address (BEP 42) starts so.
        {"d2:ip6:" + std::string("\xcb\x00\x71\x07\xa1\x12", 6) + "1:rd2:id20:" + id +
             "e1:t2:aa1:y1:re",
         true},
        {"d1:eli201e9:A Generic Errore1:t2:aa1:y1:ee", true},
        {"de", true},
        {"", false},
        {"d", false},
        {"e", false},
        {"d1:ad2:id20:" + id + "e1:q4:ping", false},  // cut short
        {"ld1:ad2:id20:" + id + "ee", false},         // a list, not a dictionary
        {"M", false},
        {"MBVX", false},
    };
    for (const auto &c : cases) {
        const std::vector<uint8_t> bytes = bytes_of(c.first);
        EXPECT_EQ(is_dht_datagram(bytes.data(), bytes.size()), c.second) << c.first;
    }
    std::vector<uint8_t> longest(dht_longest_datagram, 'x');
    longest.front() = 'd';
    longest.back() = 'e';
    EXPECT_TRUE(is_dht_datagram(longest.data(), longest.size()));
    longest.insert(longest.begin() + 1, 'x');
    EXPECT_FALSE(is_dht_datagram(longest.data(), longest.size()));
}

TEST(DhtDatagram, no_datagram_of_a_whole_enet_connection_and_no_meeting_marker_is_the_dht_s)
{
    const std::vector<std::vector<uint8_t>> traffic = capture_enet_traffic();
    ASSERT_GT(traffic.size(), 10u);
    for (const std::vector<uint8_t> &datagram : traffic)
        EXPECT_FALSE(is_dht_datagram(datagram.data(), datagram.size()));
    std::vector<uint8_t> meeting(meet_marker, meet_marker + 4);
    meeting.push_back('e');
    EXPECT_FALSE(is_dht_datagram(meeting.data(), meeting.size()));
}

}  // namespace
