// Asset files read whole into memory, and Allegro's loaders fed from there.
#pragma once

#include <cstddef>
#include <vector>

struct PACKFILE;

using FileBytes = std::vector<unsigned char>;

// No asset of the game comes near this; a larger file is not read at all.
const size_t largest_asset_file = 64u << 20;

// Reads the whole file; false when it is missing, unreadable or larger than
// largest_asset_file.
bool read_whole_file(const char *path, FileBytes &bytes);

// The bytes as seen by Allegro's *_pf loaders.
struct MemoryReader {
    const unsigned char *bytes;
    size_t size;
    size_t at;
};

// Opens a read-only PACKFILE over reader, which must outlive it; close it with
// pack_fclose. Null when Allegro cannot make one.
PACKFILE *open_memory_file(MemoryReader &reader);

// Whether the four bytes at at spell tag.
bool has_tag(const FileBytes &b, size_t at, const char *tag);

// Little- and big-endian fields of a file already known to hold them.
unsigned read_le16(const FileBytes &b, size_t at);
unsigned read_le32(const FileBytes &b, size_t at);
unsigned read_be16(const FileBytes &b, size_t at);
unsigned read_be32(const FileBytes &b, size_t at);
