// The saved list of DHT nodes and the bootstrap names: what is read back or
// given is untrusted, and read safely. No name here is looked up on any
// network: the lookups are given addresses in digits, which need no server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/dht_bootstrap.h"
#include "net/dht_saved_nodes.h"
#include "net/worker_thread.h"

namespace {

DhtPeer peer_at(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port)
{
    DhtPeer peer;
    const uint8_t bytes[4] = {a, b, c, d};
    std::memcpy(&peer.host, bytes, 4);
    peer.port = port;
    return peer;
}

const std::string first = "bolvex dht nodes 1\n";

struct SavedCase {
    const char *what;
    std::string text;
    std::vector<DhtPeer> read;
};

TEST(DhtSavedNodes, a_damaged_list_gives_what_is_whole_in_it)
{
    const DhtPeer a = peer_at(198, 51, 100, 1, 6881), b = peer_at(203, 0, 113, 200, 65535);
    const SavedCase cases[] = {
        {"two nodes", first + "198.51.100.1:6881\n203.0.113.200:65535\n", {a, b}},
        {"no last line end", first + "198.51.100.1:6881\n203.0.113.200:65535", {a, b}},
        {"Windows line ends", "bolvex dht nodes 1\r\n198.51.100.1:6881\r\n", {a}},
        {"empty", "", {}},
        {"another first line", "bolvex dht nodes 2\n198.51.100.1:6881\n", {}},
        {"no first line", "198.51.100.1:6881\n", {}},
        {"repeated", first + "198.51.100.1:6881\n198.51.100.1:6881\n", {a}},
        {"bad lines skipped",
         first + "198.51.100.1\n198.51.100.1:0\n198.51.100.1:65536\n256.1.1.1:1\n1.2.3:4\n"
                 "1.2.3.4.5:6\n01.2.3.4:5\n1.2.3.4:05\n 1.2.3.4:5\n1.2.3.4:5 \n-1.2.3.4:5\n"
                 "1.2.3.4:+5\n1..3.4:5\n\n198.51.100.1:6881\n",
         {a}},
        {"no loopback, zero or multicast",
         first + "127.0.0.1:6881\n0.1.2.3:6881\n"
                 "224.0.0.1:6881\n255.255.255.255:1\n",
         {}},
        {"binary junk",
         first + std::string("\0\xff\n\xc3\x28:\n", 7) + "203.0.113.200:65535\n",
         {b}},
    };
    for (const SavedCase &c : cases) {
        DhtPeer nodes[dht_saved_most];
        const int count = read_dht_nodes_text(c.text, nodes, dht_saved_most);
        ASSERT_EQ(count, static_cast<int>(c.read.size())) << c.what;
        for (int i = 0; i < count; i++)
            EXPECT_TRUE(nodes[i] == c.read[i]) << c.what << " " << i;
    }
}

std::string scratch_path(const char *name)
{
    return (::testing::TempDir() + "bolvex-dht-") + std::to_string(getpid()) + "-" + name;
}

TEST(DhtSavedNodes, written_and_read_back_whole_and_bounded)
{
    std::vector<DhtPeer> many;
    for (int i = 0; i < dht_saved_most + 50; i++)
        many.push_back(peer_at(198, 51, static_cast<uint8_t>(i / 200),
                               static_cast<uint8_t>(i % 200 + 1), static_cast<uint16_t>(i + 1)));
    const std::string path = scratch_path("nodes");
    ASSERT_TRUE(write_dht_nodes_file(path, many.data(), static_cast<int>(many.size())));
    DhtPeer nodes[dht_saved_most + 50];
    ASSERT_EQ(read_dht_nodes_file(path, nodes, dht_saved_most + 50), dht_saved_most);
    for (int i = 0; i < dht_saved_most; i++)
        EXPECT_TRUE(nodes[i] == many[i]) << i;
    EXPECT_EQ(read_dht_nodes_file(path, nodes, 10), 10);

    // Written again over it, fewer: only those.
    ASSERT_TRUE(write_dht_nodes_file(path, many.data() + 5, 3));
    ASSERT_EQ(read_dht_nodes_file(path, nodes, dht_saved_most), 3);
    EXPECT_TRUE(nodes[0] == many[5]);

    // A huge file is read only as far as its bound: a long run of junk
    // ahead of a good line leaves the good line unread.
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(first.c_str(), file);
    const std::string junk(dht_saved_longest_file, 'x');
    std::fputs(junk.c_str(), file);
    std::fputs("\n198.51.100.1:6881\n", file);
    std::fclose(file);
    EXPECT_EQ(read_dht_nodes_file(path, nodes, dht_saved_most), 0);
    std::remove(path.c_str());

    EXPECT_EQ(read_dht_nodes_file(path, nodes, dht_saved_most), 0) << "no file";
    EXPECT_FALSE(write_dht_nodes_file(scratch_path("no-such-folder/nodes"), many.data(), 1));
}

TEST(DhtBootstrap, a_list_of_names_is_read_whole_or_not_at_all)
{
    std::vector<DhtName> names;
    ASSERT_TRUE(read_dht_bootstrap("node-a.example:6881, 198.51.100.7:25401 ,b.example:1", names));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].host, "node-a.example");
    EXPECT_EQ(names[0].port, 6881);
    EXPECT_EQ(names[1].host, "198.51.100.7");
    EXPECT_EQ(names[1].port, 25401);
    EXPECT_EQ(names[2].port, 1);
    ASSERT_TRUE(read_dht_bootstrap(dht_default_bootstrap, names));
    EXPECT_EQ(names.size(), 3u);

    const std::vector<DhtName> before = names;
    for (const char *bad :
         {"", "a.example", "a.example:0", "a.example:70000", "a.example:6881,", ",a.example:6881",
          "a_b.example:6881", "a.example:6881;b:1", "a:1,b:2,c:3,d:4,e:5,f:6,g:7,h:8,i:9"}) {
        EXPECT_FALSE(read_dht_bootstrap(bad, names)) << bad;
        EXPECT_EQ(names.size(), before.size()) << "left as it was after " << bad;
    }
}

TEST(DhtBootstrap, addresses_are_looked_up_on_a_thread_of_their_own)
{
    std::vector<DhtName> names;
    ASSERT_TRUE(
        read_dht_bootstrap("198.51.100.7:25401,203.0.113.9:6881,198.51.100.7:25401", names));
    DhtLookups *lookups = start_dht_lookups(names);
    ASSERT_NE(lookups, nullptr);
    DhtPeer nodes[dht_most_bootstrap_nodes];
    int count = -1;
    bool done = false;
    for (int waited = 0; waited < 10000 && !done; waited += 5) {
        done = dht_lookups_done(lookups, nodes, dht_most_bootstrap_nodes, count);
        if (!done)
            sleep_ms(5);
    }
    end_dht_lookups(lookups);
    ASSERT_TRUE(done);
    ASSERT_EQ(count, 2) << "the same address once";
    EXPECT_TRUE(nodes[0] == peer_at(198, 51, 100, 7, 25401));
    EXPECT_TRUE(nodes[1] == peer_at(203, 0, 113, 9, 6881));

    // Let go of before the thread is over: it frees them itself (valgrind
    // and the sanitizer see a leak or a use after free).
    lookups = start_dht_lookups(names);
    ASSERT_NE(lookups, nullptr);
    end_dht_lookups(lookups);
    sleep_ms(50);
}

}  // namespace
