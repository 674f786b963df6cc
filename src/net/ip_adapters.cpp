#include "net/ip_adapters.h"

#ifdef _WIN32
const IP_ADAPTER_ADDRESSES *read_ip_adapters(std::vector<unsigned char> &buffer)
{
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                        GAA_FLAG_SKIP_FRIENDLY_NAME;
    // The list's size is known only by asking; adapters may come between two
    // asks, so a few tries.
    buffer.assign(16 * 1024, 0);
    ULONG size = static_cast<ULONG>(buffer.size());
    ULONG got = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 3 && got == ERROR_BUFFER_OVERFLOW; tries++) {
        buffer.resize(size);
        got = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (got != NO_ERROR)
        return nullptr;
    return reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(buffer.data());
}
#endif
