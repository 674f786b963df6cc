#include "net/public_address.h"

namespace {

struct Range {
    uint32_t first;
    int bits;
};

constexpr uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// The ranges miniupnpd and miniupnpc themselves take for reserved: a router
// whose own address is one of them maps nothing reachable.
const Range not_public[] = {
    {ip(0, 0, 0, 0), 8},       {ip(10, 0, 0, 0), 8},     {ip(100, 64, 0, 0), 10},
    {ip(127, 0, 0, 0), 8},     {ip(169, 254, 0, 0), 16}, {ip(172, 16, 0, 0), 12},
    {ip(192, 0, 0, 0), 24},    {ip(192, 0, 2, 0), 24},   {ip(192, 31, 196, 0), 24},
    {ip(192, 52, 193, 0), 24}, {ip(192, 88, 99, 0), 24}, {ip(192, 168, 0, 0), 16},
    {ip(192, 175, 48, 0), 24}, {ip(198, 18, 0, 0), 15},  {ip(198, 51, 100, 0), 24},
    {ip(203, 0, 113, 0), 24},  {ip(224, 0, 0, 0), 4},    {ip(240, 0, 0, 0), 4},
};

}  // namespace

bool read_ipv4(const std::string &text, uint32_t &address)
{
    uint32_t value = 0;
    size_t at = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return false;
            at++;
        }
        const size_t first = at;
        uint32_t number = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 3)
            number = number * 10 + static_cast<uint32_t>(text[at++] - '0');
        const size_t digits = at - first;
        if (digits == 0 || number > 255 || (digits > 1 && text[first] == '0'))
            return false;
        value = (value << 8) | number;
    }
    if (at != text.size())
        return false;
    address = value;
    return true;
}

std::string ipv4_text(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
           std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

bool is_public_ipv4(uint32_t address)
{
    for (const Range &r : not_public)
        if ((address >> (32 - r.bits)) == (r.first >> (32 - r.bits)))
            return false;
    return true;
}
