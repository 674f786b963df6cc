// datagram_seeds OUTDIR: the datagrams of a real ENet connection on loopback,
// for the datagram fuzz target to start from.
#include "enet_traffic.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: datagram_seeds OUTDIR\n");
        return 2;
    }
    const auto datagrams = capture_enet_traffic();
    int written = 0;
    for (size_t i = 0; i < datagrams.size(); i++) {
        const std::string path = std::string(argv[1]) + "/datagram-" + std::to_string(i);
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f)
            continue;
        if (std::fwrite(datagrams[i].data(), 1, datagrams[i].size(), f) == datagrams[i].size())
            written++;
        std::fclose(f);
    }
    if (written == 0) {
        std::fprintf(stderr, "datagram_seeds: no datagram written to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
