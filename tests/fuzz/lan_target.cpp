// Fuzz target: a datagram as anyone on a network might send a game's port or
// a guest's look for games, read by the readers of the query and the answer.
// What either takes must be one a game could have sent: of the one size,
// written again the same bytes, its name printable ASCII within its field and
// its code one of the alphabet (or none).
#include "net/lan_messages.h"
#include "net/meet_code.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint8_t again[lan_message_size];
    LanQuery query;
    if (decode_lan_query(data, size, query)) {
        if (size != lan_message_size || encode_lan_query(query, again, sizeof again) != size ||
            std::memcmp(again, data, size) != 0)
            std::abort();
    }
    LanAnswer answer;
    if (decode_lan_answer(data, size, answer)) {
        if (size != lan_message_size || answer.name.empty() ||
            answer.name.size() > lan_longest_name || cleaned_lan_name(answer.name) != answer.name ||
            (!answer.code.empty() && !is_wire_meet_code(answer.code.data(), answer.code.size())))
            std::abort();
        if (encode_lan_answer(answer, again, sizeof again) != size ||
            std::memcmp(again, data, size) != 0)
            std::abort();
    }
    return 0;
}
