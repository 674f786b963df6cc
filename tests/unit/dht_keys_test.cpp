// The keys a host and its guest meet under on the DHT.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "net/dht_keys.h"

namespace {

std::string hex(const DhtKey &key)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : key.bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

TEST(DhtKeys, one_code_and_window_make_one_pair_and_anything_else_another)
{
    DhtKeys keys, again;
    ASSERT_TRUE(make_dht_keys("ABC234", 2000000, keys));
    ASSERT_TRUE(make_dht_keys("ABC234", 2000000, again));
    EXPECT_EQ(hex(keys.host), hex(again.host));
    EXPECT_EQ(hex(keys.guest), hex(again.guest));
    EXPECT_NE(hex(keys.host), hex(keys.guest));
    EXPECT_EQ(hex(keys.host_node), hex(again.host_node));
    EXPECT_EQ(hex(keys.guest_node), hex(again.guest_node));

    // Every key and node id of these differs from every other.
    std::set<std::string> seen;
    const char *codes[] = {"ABC234", "ABC235", "BAC234", "ZZZZZZ"};
    for (const char *code : codes) {
        for (int64_t window : {int64_t(2000000), int64_t(2000001), int64_t(-1)}) {
            DhtKeys made;
            ASSERT_TRUE(make_dht_keys(code, window, made)) << code;
            EXPECT_TRUE(seen.insert(hex(made.host)).second) << code << " " << window;
            EXPECT_TRUE(seen.insert(hex(made.guest)).second) << code << " " << window;
            EXPECT_TRUE(seen.insert(hex(made.host_node)).second) << code << " " << window;
            EXPECT_TRUE(seen.insert(hex(made.guest_node)).second) << code << " " << window;
        }
    }
}

TEST(DhtKeys, the_keys_of_a_known_code_stay_what_they_are)
{
    // A Linux and a Windows build, and every version after this one, must
    // meet under the same keys: a change here is a change of the protocol.
    DhtKeys keys;
    ASSERT_TRUE(make_dht_keys("XK7M9P", 2870000, keys));
    const std::string host = hex(keys.host), guest = hex(keys.guest);
    EXPECT_EQ(host.size(), 40u);
    EXPECT_EQ(host, "a80a8acc097f962f2d82a7f86a2229d868da0e60");
    EXPECT_EQ(guest, "95233e60bfba8a96a7b7768f2a758fbf28a2e703");
}

TEST(DhtKeys, only_a_wire_code_makes_keys)
{
    DhtKeys keys;
    for (const char *text : {"", "ABC23", "ABC2345", "abc234", "ABC-234", "ABC0O1", "ABC 23"})
        EXPECT_FALSE(make_dht_keys(text, 1, keys)) << '"' << text << '"';
}

TEST(DhtKeys, windows_are_rounded_down_before_1970_too)
{
    const int64_t w = dht_key_window_s;
    const std::pair<int64_t, int64_t> cases[] = {{0, 0},   {w - 1, 0}, {w, 1},      {5 * w + 7, 5},
                                                 {-1, -1}, {-w, -1},   {-w - 1, -2}};
    for (const auto &c : cases)
        EXPECT_EQ(dht_key_window(c.first), c.second) << c.first;
}

TEST(DhtKeys, clocks_up_to_a_window_apart_meet)
{
    // The host announces under its own window; the guest tries its own and
    // the two beside it, and must come on the host's whatever the two
    // clocks say, as long as they are less than a window apart.
    const int64_t w = dht_key_window_s;
    const int64_t start = 1798761600;  // 2027-01-01
    for (int64_t host_time = start; host_time < start + 2 * w; host_time += 37) {
        const int64_t aparts[] = {-w + 1, -w / 2, -180, -1, 0, 1, 180, w / 2, w - 1};
        for (int64_t apart : aparts) {
            int64_t windows[dht_guest_windows];
            dht_windows_to_try(host_time + apart, windows);
            const int64_t host_window = dht_key_window(host_time);
            bool met = false;
            for (int64_t window : windows)
                met = met || window == host_window;
            EXPECT_TRUE(met) << host_time << " " << apart;
        }
    }
    int64_t windows[dht_guest_windows];
    dht_windows_to_try(start, windows);
    EXPECT_EQ(windows[0], dht_key_window(start)) << "its own window first";
}

}  // namespace
