#include "present/picture_file.h"

#include "present/byte_fields.h"

#include <algorithm>
#include <allegro.h>

namespace {

const size_t file_header_size = 14;
const unsigned windows_info_size = 40;
const unsigned os2_info_size = 12;  // the older form: 16-bit sides, no compression
const unsigned bitfield_masks_size = 12;
const unsigned palette_entries = 256;
const unsigned largest_side = 4096;  // a damaged size must not ask for gigabytes
const unsigned uncompressed = 0, rle8 = 1, bitfields = 3;
// A two-byte run code stands for at most 255 pixels: a picture that claims
// more pixels than this per byte of its codes is mostly made up by its header.
const unsigned long long rle8_pixels_per_code_byte = 128;

// What the header says, in either form.
struct BmpHeader {
    unsigned width, height, bits, compression;
    // Where the header says the pixels start: Allegro reads them from there,
    // past any bytes the palette leaves over.
    size_t pixels_at;
};

// Reads the header of either form; false if it is neither or it is cut short.
bool read_header(const FileBytes &b, BmpHeader &h)
{
    if (b.size() < file_header_size + 4 || b[0] != 'B' || b[1] != 'M')
        return false;
    const unsigned info_size = read_le32(b, file_header_size);
    unsigned entry_size;
    if (info_size == windows_info_size && b.size() >= file_header_size + windows_info_size) {
        int width = static_cast<int>(read_le32(b, 18));
        int height = static_cast<int>(read_le32(b, 22));
        // Allegro refuses pictures stored top-down (negative height) itself.
        if (width <= 0 || height <= 0)
            return false;
        h.width = width;
        h.height = height;
        h.bits = read_le16(b, 28);
        h.compression = read_le32(b, 30);
        entry_size = 4;
    } else if (info_size == os2_info_size && b.size() >= file_header_size + os2_info_size) {
        h.width = read_le16(b, 18);
        h.height = read_le16(b, 20);
        h.bits = read_le16(b, 24);
        h.compression = uncompressed;
        entry_size = 3;
    } else {
        return false;
    }
    // Allegro sizes the palette from where the pixels start, into 256 entries.
    const size_t header_end = file_header_size + info_size;
    h.pixels_at = read_le32(b, 10);
    if (h.pixels_at < header_end)
        return false;
    const size_t entries = (h.pixels_at - header_end) / entry_size;
    return entries <= palette_entries && h.pixels_at <= b.size();
}

// Walks the run-length codes as Allegro's decoder will, and accepts them only
// if every pixel lands inside the picture, the codes reach the top row before
// they end, and they end before the data does.
bool rle8_stays_inside(const FileBytes &b, size_t at, unsigned width, unsigned height)
{
    const size_t start = at;
    unsigned x = 0;
    long line = static_cast<long>(height) - 1;
    while (line >= 0) {
        if (at + 2 > b.size())
            return false;
        unsigned count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {
            if (x + count > width)
                return false;
            x += count;
        } else if (value == 0) {  // end of line
            x = 0;
            line--;
        } else if (value == 1) {  // end of picture: rows it never reached would be made up
            if (line > 0)
                return false;
            break;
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
    return static_cast<unsigned long long>(width) * height <=
           rle8_pixels_per_code_byte * (at - start);
}

// Rows of uncompressed pixels are padded to four bytes.
bool rows_present(const FileBytes &b, const BmpHeader &h)
{
    const unsigned long long row_bytes =
        (static_cast<unsigned long long>(h.width) * h.bits + 31) / 32 * 4;
    return h.pixels_at + row_bytes * h.height <= b.size();
}

}  // namespace

bool bmp_is_safe_to_decode(const FileBytes &b)
{
    BmpHeader h;
    if (!read_header(b, h))
        return false;
    if (h.width == 0 || h.width > largest_side || h.height == 0 || h.height > largest_side)
        return false;
    switch (h.compression) {
    case uncompressed:
        return (h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 ||
                h.bits == 32) &&
               rows_present(b, h);
    case bitfields:
        return (h.bits == 16 || h.bits == 32) &&
               h.pixels_at >= file_header_size + windows_info_size + bitfield_masks_size &&
               rows_present(b, h);
    case rle8:
        return h.bits == 8 && rle8_stays_inside(b, h.pixels_at, h.width, h.height);
    default:  // other compressions are never written by the game and not trusted
        return false;
    }
}

namespace {

BITMAP *decode(const FileBytes &file, RGB *pal)
{
    return decode_checked<BITMAP>(file, bmp_is_safe_to_decode, [pal](PACKFILE *f) {
        // Allegro fills only the palette entries the file holds, and converts
        // the picture through all 256: the others must not be left as they were.
        PALETTE own;
        RGB *palette = pal ? pal : own;
        std::fill(palette, palette + PAL_SIZE, RGB{0, 0, 0, 0});
        return load_bmp_pf(f, palette);
    });
}

}  // namespace

BITMAP *picture_from_bytes(const FileBytes &file)
{
    return decode(file, nullptr);
}

BITMAP *paletted_picture_from_bytes(const FileBytes &file, RGB *pal)
{
    int conversion = get_color_conversion();
    set_color_conversion(conversion & ~COLORCONV_EXPAND_256);
    BITMAP *picture = decode(file, pal);
    set_color_conversion(conversion);
    return picture;
}

BITMAP *load_picture(const char *path)
{
    return load_asset(path, picture_from_bytes);
}

BITMAP *load_picture_paletted(const char *path, RGB *pal)
{
    FileBytes bytes;
    return read_whole_file(path, bytes) ? paletted_picture_from_bytes(bytes, pal) : nullptr;
}
