// dht_seeds OUTDIR: runs of the DHT's own messages for the DHT fuzz target to
// start from: queries of every kind, replies with nodes and peers, an error,
// each framed as the target reads them (sender and wait, length, bytes).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A literal with the zero bytes in it.
template <size_t n> std::string bytes(const char (&literal)[n])
{
    return std::string(literal, n - 1);
}

std::string string_of(const std::string &text)
{
    return std::to_string(text.size()) + ":" + text;
}

std::string record(int sender, int quarters, const std::string &datagram)
{
    std::string framed;
    framed += static_cast<char>((quarters << 3) | sender);
    framed += static_cast<char>(datagram.size() >> 8);
    framed += static_cast<char>(datagram.size() & 0xFF);
    return framed + datagram;
}

std::string node_entry(char id, int last)
{
    std::string entry(20, id);
    entry += std::string("\xc6\x33\x64", 3) + static_cast<char>(last) + "\x1a\xe1";
    return entry;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dht_seeds OUTDIR\n");
        return 2;
    }
    const std::string id(20, 'q'), key(20, '\xaa'), other(20, 'U');
    const std::string peers = string_of(std::string("\xc0\x00\x02\x05\x1f\x90", 6));
    const std::string nodes = node_entry('r', 20) + node_entry('s', 21);
    const std::vector<std::pair<std::string, std::vector<std::string>>> seeds = {
        {"queries",
         {"d1:ad2:id20:" + id + "e1:q4:ping1:t2:aa1:y1:qe",
          "d1:ad2:id20:" + id + "6:target20:" + key + "e1:q9:find_node1:t2:ab1:y1:qe",
          "d1:ad2:id20:" + id + "9:info_hash20:" + key + "e1:q9:get_peers1:t2:ac1:y1:qe",
          "d1:ad2:id20:" + id + "12:implied_porti1e9:info_hash20:" + key +
              "4:porti6881e5:token8:abcdefghe1:q13:announce_peer1:t2:ad1:y1:qe"}},
        {"replies",
         {"d1:rd2:id20:" + id +
              bytes("e1:t4:pn\0\0"
                    "1:y1:re"),
          "d1:rd2:id20:" + id + "5:nodes" + string_of(nodes) +
              bytes("e1:t4:fn\0\0"
                    "1:y1:re"),
          "d1:rd2:id20:" + id + "5:nodes" + string_of(nodes) + "5:token4:tok16:valuesl" + peers +
              "e" +
              bytes("e1:t4:gp\0\0"
                    "1:y1:re"),
          "d2:ip6:" + std::string("\xcb\x00\x71\x07\xa1\x12", 6) + "1:rd2:id20:" + other +
              bytes("e1:t4:ap\0\0"
                    "1:y1:re")}},
        {"errors", {"d1:eli201e9:A Generic Errore1:t2:aa1:y1:ee", "de", "d1:y1:qe"}},
    };
    int written = 0;
    for (const auto &seed : seeds) {
        std::string run;
        int sender = 0;
        for (const std::string &datagram : seed.second)
            run += record(sender++ % 8, 1, datagram);
        const std::string path = std::string(argv[1]) + "/dht-" + seed.first;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            continue;
        if (std::fwrite(run.data(), 1, run.size(), f) == run.size())
            written++;
        std::fclose(f);
    }
    if (written == 0) {
        std::fprintf(stderr, "dht_seeds: no seed written to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
