// The server's draws: the key of its tokens, the codes and the sessions' ids,
// from the kernel's random source (getrandom), which cannot be guessed from
// what the server has said before.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills out with random bytes; false if the kernel would not give them.
bool kernel_random(uint8_t *out, size_t size);
