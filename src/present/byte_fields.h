// Fields of an asset file, for the checks of the three readers.
#pragma once

#include "present/memory_file.h"

// Whether the four bytes at at spell tag.
bool has_tag(const FileBytes &b, size_t at, const char *tag);

// Little- and big-endian fields of a file already known to hold them.
unsigned read_le16(const FileBytes &b, size_t at);
unsigned read_le32(const FileBytes &b, size_t at);
unsigned read_be16(const FileBytes &b, size_t at);
unsigned read_be32(const FileBytes &b, size_t at);
