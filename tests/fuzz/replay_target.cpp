// Fuzz target: a replay file as a player might share it, read by the game's
// one replay reader, which plays the match through before it takes the file.
// A replay it takes must be one the game could have written: written again,
// it is the same bytes.
#include "allocation_watch.h"
#include "engine/replay.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    install_allocation_watch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Replay replay;
    std::string problem;
    // The draws as the file holds them, a byte for each step (runs of steps
    // alike spread out), and the reader's own small change.
    watch_allocations(2 * size + size_t(largest_replay_steps) + (64u << 10));
    const bool taken = read_replay(data, size, replay, problem);
    stop_watching();
    if (taken != problem.empty() || problem.find('\n') != std::string::npos)
        std::abort();
    if (taken && replay_bytes(replay) != std::vector<uint8_t>(data, data + size))
        std::abort();
    return 0;
}
