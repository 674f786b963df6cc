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

// Opens a read-only PACKFILE over reader, which must outlive it. Null when
// Allegro cannot make one.
PACKFILE *open_memory_file(MemoryReader &reader);
void close_memory_file(PACKFILE *f);

// The one way an asset file is decoded: the bytes checked by is_safe, then
// handed to decode (one of Allegro's *_pf readers) from memory. Null when the
// check or the reader fails.
template <class Asset, class Decode>
Asset *decode_checked(const FileBytes &file, bool (*is_safe)(const FileBytes &), Decode decode)
{
    if (!is_safe(file))
        return nullptr;
    MemoryReader reader = {file.data(), file.size(), 0};
    PACKFILE *f = open_memory_file(reader);
    if (!f)
        return nullptr;
    Asset *asset = decode(f);
    close_memory_file(f);
    return asset;
}

// Reads the file whole and decodes it with from_bytes; null when it is
// missing, unreadable, too large or damaged.
template <class Asset> Asset *load_asset(const char *path, Asset *(*from_bytes)(const FileBytes &))
{
    FileBytes bytes;
    return read_whole_file(path, bytes) ? from_bytes(bytes) : nullptr;
}
