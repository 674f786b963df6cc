#include "present/picture_file.h"

#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const size_t file_header_size = 14;
const unsigned windows_info_size = 40;
const unsigned os2_info_size = 12;
const unsigned palette_entries = 256;
const int largest_side = 4096;  // a damaged size must not ask for gigabytes
const unsigned uncompressed = 0, rle8 = 1, bitfields = 3;

unsigned read16(const std::vector<unsigned char> &b, size_t at)
{
    return b[at] | b[at + 1] << 8;
}

unsigned read32(const std::vector<unsigned char> &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<unsigned>(b[at + 3]) << 24;
}

// Walks the run-length codes as Allegro's decoder will, and accepts them only
// if every pixel lands inside the picture and the codes end before the data does.
bool rle8_stays_inside(const std::vector<unsigned char> &b, size_t at, int width, int height)
{
    int x = 0, line = height - 1;
    while (line >= 0) {
        if (at + 2 > b.size())
            return false;
        int count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {
            if (x + count > width)
                return false;
            x += count;
        } else if (value == 0) {  // end of line
            x = 0;
            line--;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (at + 2 > b.size())
                return false;
            x += b[at];
            line -= b[at + 1];
            at += 2;
            if (x > width || line < 0)
                return false;
        } else {  // a run of literal pixels, padded to an even length
            size_t bytes = value + (value % 2);
            if (x + value > width || at + bytes > b.size())
                return false;
            x += value;
            at += bytes;
        }
    }
    return true;
}

// Allegro reads a picture from this buffer as from a file.
struct MemoryReader {
    const std::vector<unsigned char> *bytes;
    size_t at;
};

int memory_close(void *)
{
    return 0;
}

int memory_getc(void *data)
{
    MemoryReader *r = static_cast<MemoryReader *>(data);
    return r->at < r->bytes->size() ? (*r->bytes)[r->at++] : EOF;
}

int memory_ungetc(int c, void *data)
{
    MemoryReader *r = static_cast<MemoryReader *>(data);
    if (r->at == 0)
        return EOF;
    r->at--;
    return c;
}

long memory_read(void *p, long n, void *data)
{
    MemoryReader *r = static_cast<MemoryReader *>(data);
    long available = static_cast<long>(r->bytes->size() - r->at);
    if (n > available)
        n = available;
    std::memcpy(p, r->bytes->data() + r->at, n);
    r->at += n;
    return n;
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
    MemoryReader *r = static_cast<MemoryReader *>(data);
    if (offset < 0 || r->at + offset > r->bytes->size())
        return -1;
    r->at += offset;
    return 0;
}

int memory_eof(void *data)
{
    MemoryReader *r = static_cast<MemoryReader *>(data);
    return r->at >= r->bytes->size();
}

int memory_error(void *)
{
    return 0;
}

const PACKFILE_VTABLE memory_file = {memory_close, memory_getc, memory_ungetc,
                                     memory_read,  memory_putc, memory_write,
                                     memory_seek,  memory_eof,  memory_error};

bool read_whole_file(const char *path, std::vector<unsigned char> &bytes)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char chunk[16384];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

bool bmp_is_safe_to_decode(const std::vector<unsigned char> &b)
{
    if (b.size() < file_header_size + 4 || b[0] != 'B' || b[1] != 'M')
        return false;
    unsigned pixels_at = read32(b, 10);
    unsigned info_size = read32(b, file_header_size);
    if (info_size == os2_info_size) {
        // No compression in this form; only the palette size needs a limit.
        return pixels_at >= file_header_size + os2_info_size &&
               (pixels_at - file_header_size - os2_info_size) / 3 <= palette_entries;
    }
    if (info_size != windows_info_size || b.size() < file_header_size + windows_info_size)
        return false;
    // Allegro sizes the palette from where the pixels start, into 256 entries.
    if (pixels_at < file_header_size + windows_info_size ||
        (pixels_at - file_header_size - windows_info_size) / 4 > palette_entries)
        return false;
    int width = static_cast<int>(read32(b, 18));
    int height = static_cast<int>(read32(b, 22));
    unsigned bits = read16(b, 28);
    unsigned compression = read32(b, 30);
    if (width <= 0 || width > largest_side || height == 0 || std::abs(height) > largest_side)
        return false;
    switch (compression) {
    case uncompressed:  // reads stop at the width; what a short file lacks comes out white
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case bitfields:
        return bits == 16 || bits == 32;
    case rle8: {
        // Allegro starts decoding right after the palette it read, not at pixels_at.
        size_t start = file_header_size + windows_info_size +
                       (pixels_at - file_header_size - windows_info_size) / 4 * 4;
        return bits == 8 && height > 0 && rle8_stays_inside(b, start, width, height);
    }
    default:  // other compressions are never written by the game and not trusted
        return false;
    }
}

namespace {

BITMAP *decode_picture(const char *path, RGB *pal)
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, bytes) || !bmp_is_safe_to_decode(bytes))
        return nullptr;
    MemoryReader reader = {&bytes, 0};
    PACKFILE *f = pack_fopen_vtable(&memory_file, &reader);
    if (!f)
        return nullptr;
    BITMAP *picture = load_bmp_pf(f, pal);
    pack_fclose(f);
    return picture;
}

}  // namespace

BITMAP *load_picture(const char *path)
{
    return decode_picture(path, nullptr);
}

BITMAP *load_picture_paletted(const char *path, RGB *pal)
{
    int conversion = get_color_conversion();
    set_color_conversion(conversion & ~COLORCONV_EXPAND_256);
    BITMAP *picture = decode_picture(path, pal);
    set_color_conversion(conversion);
    return picture;
}
