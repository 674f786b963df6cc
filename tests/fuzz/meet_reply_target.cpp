// Fuzz target: a datagram as anyone might send a game from a meeting server's
// address, read by the game's reader of the server's replies. A reply it takes
// must be one a server could have sent: written again, it is the same bytes,
// and every address in it can be tried.
#include "net/meet_messages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MeetReply reply;
    if (!decode_meet_reply(data, size, reply))
        return 0;
    uint8_t again[max_meet_message_size];
    const size_t written = encode_meet_reply(reply, again, sizeof again);
    if (written != size || std::memcmp(again, data, size) != 0)
        std::abort();
    if (reply.kind == MeetTell::Introduce &&
        (reply.other_public.ip == 0 || reply.other_public.port == 0 ||
         reply.wait_ms > longest_meet_wait_ms))
        std::abort();
    if (reply.kind == MeetTell::Registered && std::strlen(reply.code) != meet_code_length)
        std::abort();
    return 0;
}
