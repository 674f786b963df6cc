/*
 * Builds each number from single bytes, so neither the host's byte order nor alignment matters;
 * has_tag checks the size itself, while the read functions index unchecked.
 */
#include "present/byte_fields.h"

#include <cstring>

bool has_tag(const FileBytes &b, size_t at, const char *tag)
{
    return b.size() >= at + 4 && std::memcmp(b.data() + at, tag, 4) == 0;
}

unsigned read_le16(const FileBytes &b, size_t at)
{
    return b[at] | b[at + 1] << 8;
}

unsigned read_le32(const FileBytes &b, size_t at)
{
    return read_le16(b, at) | read_le16(b, at + 2) << 16;
}

unsigned read_be16(const FileBytes &b, size_t at)
{
    return b[at] << 8 | b[at + 1];
}

unsigned read_be32(const FileBytes &b, size_t at)
{
    return read_be16(b, at) << 16 | read_be16(b, at + 2);
}
