/*
 * Reads an asset into memory and serves it to Allegro through a table of read-only callbacks. They
 * share one MemoryReader, passed as data, whose at must start no greater than size; each move
 * keeps it there, so size - at cannot wrap. Closing frees neither the reader nor its bytes, which
 * stay the caller's.
 */
#include "present/memory_file.h"

#include <allegro.h>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

MemoryReader &reader_of(void *data)
{
    return *static_cast<MemoryReader *>(data);
}

int memory_close(void *)
{
    return 0;
}

int memory_getc(void *data)
{
    MemoryReader &r = reader_of(data);
    // The bytes are unsigned, so 0xff comes back as 255 and cannot be mistaken for EOF.
    return r.at < r.size ? r.bytes[r.at++] : EOF;
}

int memory_ungetc(int c, void *data)
{
    MemoryReader &r = reader_of(data);
    if (r.at == 0)
        return EOF;
    // Only the position moves back; c is not stored, so the next read gives the file's own byte.
    r.at--;
    return c;
}

long memory_read(void *p, long n, void *data)
{
    MemoryReader &r = reader_of(data);
    size_t available = r.size - r.at;
    if (n <= 0)
        return 0;
    size_t count = static_cast<size_t>(n) < available ? static_cast<size_t>(n) : available;
    if (count > 0)  // the bytes of an empty file may be null
        std::memcpy(p, r.bytes + r.at, count);
    r.at += count;
    return static_cast<long>(count);
}

int memory_putc(int, void *)
{
    return EOF;
}

long memory_write(const void *, long, void *)
{
    return 0;
}

int memory_seek(void *data, int offset)
{
    MemoryReader &r = reader_of(data);
    // Offsets count forward from at: with size 10 and at 4, 6 reaches the end and 7 is refused
    // without moving.
    if (offset < 0 || static_cast<size_t>(offset) > r.size - r.at)
        return -1;
    r.at += offset;
    return 0;
}

int memory_eof(void *data)
{
    MemoryReader &r = reader_of(data);
    return r.at >= r.size;
}

int memory_error(void *)
{
    return 0;
}

const PACKFILE_VTABLE memory_file = {memory_close, memory_getc, memory_ungetc,
                                     memory_read,  memory_putc, memory_write,
                                     memory_seek,  memory_eof,  memory_error};

}  // namespace

bool read_whole_file(const char *path, FileBytes &bytes)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    // The size first, so that a huge file is turned away before any of it is read.
    struct stat info;
    // Opening a directory for reading can succeed, so anything but a regular file is refused here,
    // before its size is used.
    bool ok = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<unsigned long long>(info.st_size) <= largest_asset_file;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
        // A file that changed size under us is read again at the next try.
        ok = got == bytes.size() && std::fgetc(f) == EOF && !std::ferror(f);
    }
    std::fclose(f);
    if (!ok)
        bytes.clear();
    return ok;
}

PACKFILE *open_memory_file(MemoryReader &reader)
{
    return pack_fopen_vtable(&memory_file, &reader);
}

void close_memory_file(PACKFILE *f)
{
    pack_fclose(f);
}
