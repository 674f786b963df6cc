// Fuzz target: a datagram as anyone might send it to a meeting server, read
// by the server's request reader. A request it takes must be one a game could
// have sent: written again, it is the same bytes.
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
    MeetRequest request;
    if (!decode_meet_request(data, size, request)) {
        MeetAsk about;
        if (is_other_meet_version(data, size, about) && meet_request_size(about) == 0)
            std::abort();
        return 0;
    }
    uint8_t again[max_meet_message_size];
    const size_t written = encode_meet_request(request, again, sizeof again);
    if (written != size || std::memcmp(again, data, size) != 0 || !starts_as_meeting(data, size))
        std::abort();
    return 0;
}
