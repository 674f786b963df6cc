#include "meet/random_source.h"

#include <cerrno>
#include <sys/random.h>

bool kernel_random(uint8_t *out, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}
