// Fuzz target: a datagram as anyone on the internet might send it to the
// game's port, judged by the filter ahead of ENet. A datagram it lets through
// must be one ENet can walk: never longer than ENet sends, never compressed.
#include "net/datagram_filter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (judge_datagram(data, size, true) != Datagram::Taken)
        return 0;
    if (size > longest_datagram || size < 2 || (data[0] & 0x40) != 0)
        std::abort();
    return 0;
}
