// bolvex_dht_key_print CODE WINDOW: the host key and the guest key of a code
// in a window, in hex, a line each; built for Windows by the DHT's Windows
// test, which holds them to the Linux build's.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/dht_keys.h"

int main(int argc, char **argv)
{
    DhtKeys keys;
    if (argc != 3 || !make_dht_keys(argv[1], std::atoll(argv[2]), keys)) {
        std::fprintf(stderr, "usage: bolvex_dht_key_print CODE WINDOW\n");
        return 2;
    }
    for (const DhtKey *key : {&keys.host, &keys.guest}) {
        for (uint8_t byte : key->bytes)
            std::printf("%02x", byte);
        std::printf("\n");
    }
    return 0;
}
