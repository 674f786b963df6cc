// Fuzz target: a datagram as a network peer might send it, read by the
// game's message decoder. A message it takes must be one the game could have
// sent: written again, it is the same bytes.
#include "net/messages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Message message;
    if (!decode_message(data, size, message))
        return 0;
    uint8_t again[max_message_size];
    const size_t written = encode_message(message, again, sizeof again);
    if (written != size || std::memcmp(again, data, size) != 0)
        std::abort();
    return 0;
}
