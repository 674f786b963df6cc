/*
 * Builds picture, sound and music files in memory, byte by byte, as named cases of good and
 * damaged input. Small writers append fields in the byte order of each format, and builders join
 * them into whole files with sizes that match the content. Damage comes from cutting a good file,
 * overwriting a field at a known offset, or passing a claimed size or odd value to a builder.
 * Helpers take the file by value and return the changed copy, so one good file can serve many
 * cases.
 */
#include "asset_cases.h"

#include <algorithm>

namespace {

// Header sizes in bytes. A palette therefore starts at 14 + 40 = 54 in the Windows form and at 14
// + 12 = 26 in the older one.
const unsigned file_header = 14, windows_info = 40, os2_info = 12;

// Low byte first, as BMP and WAV store numbers: 0x1234 is written as 0x34, 0x12. Bits above the
// sixteenth are dropped.
void put16(CaseBytes &b, unsigned v)
{
    b.push_back(v & 255);
    b.push_back(v >> 8 & 255);
}

void put32(CaseBytes &b, unsigned v)
{
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// High byte first, the order MIDI files use: 480 is written as 1, 224.
void put16be(CaseBytes &b, unsigned v)
{
    b.push_back(v >> 8 & 255);
    b.push_back(v & 255);
}

void put32be(CaseBytes &b, unsigned v)
{
    put16be(b, v >> 16);
    put16be(b, v & 0xffff);
}

// Copies exactly four characters and no terminator, so short tags need their space, as in "fmt ".
void put_tag(CaseBytes &b, const char *tag)
{
    for (int i = 0; i < 4; i++)
        b.push_back(tag[i]);
}

void append(CaseBytes &b, const CaseBytes &more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// Run-length codes that only move up, rows at a time, to the top row.
CaseBytes codes_moving_up(unsigned rows)
{
    CaseBytes codes;
    // A move is 0, 2, columns, rows, and its row count is one byte, hence steps of at most 255.
    // For 3999 rows that is fifteen moves of 255 and one of 174; with the closing 0, 1 the codes
    // take 66 bytes.
    for (; rows > 0; rows -= std::min(rows, 255u))
        codes.insert(codes.end(), {0, 2, 0, static_cast<unsigned char>(std::min(rows, 255u))});
    codes.insert(codes.end(), {0, 1});
    return codes;
}

// Keeps the first bytes and leaves the header's claims alone, so the file now promises more than
// it holds. A keep beyond the size would pad with zeros instead.
CaseBytes cut(CaseBytes b, size_t keep)
{
    b.resize(keep);
    return b;
}

// The drop must not exceed the size, or the unsigned subtraction wraps to a huge length.
CaseBytes cut_by(CaseBytes b, size_t drop)
{
    b.resize(b.size() - drop);
    return b;
}

// ---------------------------------------------------------------- pictures

unsigned row_bytes(unsigned width, unsigned bits)
{
    // Rows are padded to a multiple of 4 bytes: 7 pixels of 24 bits are 168 bits, which round up
    // to 6 words, or 24 bytes.
    return (width * bits + 31) / 32 * 4;
}

CaseBytes some_pixels(size_t count)
{
    CaseBytes pixels(count);
    // Gives 11, 48, 85 and so on, wrapping at 256. As 37 is odd, a value comes back only after 256
    // bytes, so shifted or swapped pixels show up.
    for (size_t i = 0; i < count; i++)
        pixels[i] = static_cast<unsigned char>(i * 37 + 11);
    return pixels;
}

// The file header, for pixels at pixels_at and a file of file_size bytes.
CaseBytes bmp_file_header(unsigned file_size, unsigned pixels_at)
{
    // Two letters and three 32-bit fields make the 14 bytes of file_header; the middle field is
    // reserved and stays 0.
    CaseBytes b = {'B', 'M'};
    put32(b, file_size);
    put32(b, 0);
    put32(b, pixels_at);
    return b;
}

// A Windows-form BMP; extra (palette or bit-field masks) stands between the
// header and the pixels.
CaseBytes windows_bmp(int width, int height, unsigned bits, unsigned compression,
                      const CaseBytes &extra, const CaseBytes &pixels)
{
    // Counting extra here keeps the pixel offset right whatever is put in between: a palette of
    // 256 entries moves the pixels to 54 + 1024 = 1078.
    unsigned pixels_at = file_header + windows_info + extra.size();
    CaseBytes b = bmp_file_header(pixels_at + pixels.size(), pixels_at);
    put32(b, windows_info);
    put32(b, width);
    // A negative height, which marks rows stored top-down, goes in as two's complement: -2 becomes
    // fe ff ff ff.
    put32(b, height);
    put16(b, 1);
    put16(b, bits);
    // 0 is uncompressed, 1 is 8-bit run-length, 2 is 4-bit run-length and 3 means colour masks
    // follow the header.
    put32(b, compression);
    put32(b, pixels.size());
    put32(b, 2835);
    put32(b, 2835);
    // The two colour counts stay 0, so the number of palette entries shows only in the distance
    // from the header to the pixels.
    put32(b, 0);
    put32(b, 0);
    append(b, extra);
    append(b, pixels);
    return b;
}

// Entries are 3 bytes in the older form and 4 in the Windows form, where the last is 0. Values
// wrap at 256, so a palette of 300 entries can be built too.
CaseBytes palette(unsigned entries, unsigned entry_size)
{
    CaseBytes p;
    for (unsigned i = 0; i < entries; i++) {
        p.push_back(i * 3 & 255);
        p.push_back(255 - (i & 255));
        p.push_back(i & 255);
        if (entry_size == 4)
            p.push_back(0);
    }
    return p;
}

// The gap is part of what windows_bmp counts as extra, so the header points past it to the pixels.
CaseBytes palette_then(unsigned entries, const CaseBytes &gap)
{
    CaseBytes p = palette(entries, 4);
    append(p, gap);
    return p;
}

// 1, 4 and 8 bits give 2, 16 and 256 entries; deeper pixels hold their colour themselves and need
// none.
unsigned palette_entries_for(unsigned bits)
{
    return bits <= 8 ? 1u << bits : 0;
}

// Plain Windows form with its whole palette and every row present.
CaseBytes plain_bmp(int width, int height, unsigned bits)
{
    // The sign of the height only tells the row order, so the amount of pixel data follows its
    // absolute value.
    return windows_bmp(width, height, bits, 0, palette(palette_entries_for(bits), 4),
                       some_pixels(row_bytes(width, bits) * (height > 0 ? height : -height)));
}

CaseBytes bitfield_bmp(int width, int height, unsigned bits)
{
    CaseBytes masks;
    // Masks in the order red, green, blue: 5, 6 and 5 bits for a 16-bit pixel, 8 each otherwise.
    // They take 12 bytes, so the pixels start at 66.
    if (bits == 16) {
        put32(masks, 0xf800);
        put32(masks, 0x07e0);
        put32(masks, 0x001f);
    } else {
        put32(masks, 0xff0000);
        put32(masks, 0x00ff00);
        put32(masks, 0x0000ff);
    }
    return windows_bmp(width, height, bits, 3, masks, some_pixels(row_bytes(width, bits) * height));
}

// The older form: 16-bit sides, three-byte palette entries, no compression.
CaseBytes os2_bmp(unsigned width, unsigned height, unsigned bits, unsigned entries,
                  size_t pixel_bytes)
{
    // Sides and pixel_bytes are independent, so a header can claim far more than the file holds:
    // 256 entries put the pixels at 794, and with 64 bytes of them the file is 858 bytes long,
    // whatever its sides.
    unsigned pixels_at = file_header + os2_info + 3 * entries;
    CaseBytes b = bmp_file_header(pixels_at + pixel_bytes, pixels_at);
    put32(b, os2_info);
    // Sides are 16 bits wide here, so 65535 is the largest that can be written.
    put16(b, width);
    put16(b, height);
    put16(b, 1);
    put16(b, bits);
    append(b, palette(entries, 3));
    append(b, some_pixels(pixel_bytes));
    return b;
}

CaseBytes os2_bmp(unsigned width, unsigned height, unsigned bits)
{
    // The matching form: palette and pixel data are worked out from the sides and depth, so
    // nothing in the file disagrees.
    return os2_bmp(width, height, bits, palette_entries_for(bits), row_bytes(width, bits) * height);
}

// Sets a 32-bit field of a built file.
CaseBytes with32(CaseBytes b, size_t at, unsigned v)
{
    // Overwrites in place, low byte first, and keeps the length. The four bytes from at must
    // exist, as nothing checks the offset.
    b[at] = v & 255;
    b[at + 1] = v >> 8 & 255;
    b[at + 2] = v >> 16 & 255;
    b[at + 3] = v >> 24;
    return b;
}

CaseBytes with16(CaseBytes b, size_t at, unsigned v)
{
    b[at] = v & 255;
    b[at + 1] = v >> 8 & 255;
    return b;
}

CaseBytes with_tag(CaseBytes b, size_t at, const char *tag)
{
    // Replaces four bytes without moving the rest, so the sizes in the file still hold.
    std::copy(tag, tag + 4, b.begin() + at);
    return b;
}

// ---------------------------------------------------------------- sounds

CaseBytes chunk(const char *tag, const CaseBytes &body, unsigned claimed)
{
    // claimed goes into the size field even when the body has another length. No pad byte is added
    // after an odd body; a case that wants one appends it.
    CaseBytes c;
    put_tag(c, tag);
    put32(c, claimed);
    append(c, body);
    return c;
}

CaseBytes chunk(const char *tag, const CaseBytes &body)
{
    // The honest form, where the size field is the length of the body.
    return chunk(tag, body, body.size());
}

CaseBytes format_chunk(unsigned format, unsigned channels, unsigned rate, unsigned bits,
                       unsigned size = 16)
{
    CaseBytes body;
    put16(body, format);
    put16(body, channels);
    put32(body, rate);
    // Bytes a second, then bytes a frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
    put32(body, rate * channels * bits / 8);
    put16(body, channels * bits / 8);
    put16(body, bits);
    // Cuts or zero-fills the 16 bytes written above. A size of 18 adds two zeros; 14 removes the
    // sample width at the end. The chunk's own size follows the result.
    body.resize(size);
    return chunk("fmt ", body);
}

CaseBytes riff(const char *form, const std::vector<CaseBytes> &chunks)
{
    CaseBytes body;
    put_tag(body, form);
    for (const CaseBytes &c : chunks)
        append(body, c);
    CaseBytes b;
    put_tag(b, "RIFF");
    // Counts the form tag and the chunks but not the first 8 bytes, so it is the file's length
    // less 8.
    put32(b, body.size());
    append(b, body);
    return b;
}

// Samples of a quiet square wave, so that a loaded sound is not all silence.
CaseBytes wave_data(size_t bytes)
{
    CaseBytes d(bytes);
    // Sixteen bytes of 96, then sixteen of 160: as 8-bit samples, 32 below and 32 above the silent
    // level of 128.
    for (size_t i = 0; i < bytes; i++)
        d[i] = (i / 16) % 2 ? 160 : 96;
    return d;
}

CaseBytes mono8_wav(const std::vector<CaseBytes> &chunks_after_format)
{
    // The format chunk goes first because the samples can't be read without it; the given chunks
    // follow in their order.
    std::vector<CaseBytes> chunks = {format_chunk(1, 1, 22050, 8)};
    chunks.insert(chunks.end(), chunks_after_format.begin(), chunks_after_format.end());
    return riff("WAVE", chunks);
}

// ---------------------------------------------------------------- music

CaseBytes midi_header(unsigned format, unsigned tracks, unsigned division, unsigned length = 6)
{
    CaseBytes b;
    put_tag(b, "MThd");
    put32be(b, length);
    put16be(b, format);
    put16be(b, tracks);
    put16be(b, division);
    // The header proper is 14 bytes. A length of 8 adds two zero bytes, which a reader has to step
    // over to find the first track.
    b.resize(8 + length);
    return b;
}

CaseBytes track(const CaseBytes &events, unsigned claimed)
{
    // As with chunk, claimed may differ from the number of event bytes that follow.
    CaseBytes t;
    put_tag(t, "MTrk");
    put32be(t, claimed);
    append(t, events);
    return t;
}

CaseBytes track(const CaseBytes &events)
{
    return track(events, events.size());
}

// One note with a tempo and a program change, then the end of the track.
const CaseBytes one_note = {0,    0xff, 0x51, 3,    0x07, 0xa1, 0x20, 0, 0xc0, 0,    0,
                            0x90, 60,   100,  0x60, 0x80, 60,   0,    0, 0xff, 0x2f, 0};
// A time step of 0, then the end-of-track event 0xff 0x2f with length 0; the shortest complete
// track, at 4 bytes.
const CaseBytes end_only = {0, 0xff, 0x2f, 0};

CaseBytes midi(unsigned format, const std::vector<CaseBytes> &tracks, unsigned division = 480)
{
    // The track count comes from the list, so a case that needs a wrong count has to alter the
    // bytes afterwards.
    CaseBytes b = midi_header(format, tracks.size(), division);
    for (const CaseBytes &t : tracks)
        append(b, t);
    return b;
}

CaseBytes rmid(const CaseBytes &smf, unsigned claimed)
{
    // claimed reaches only the inner data chunk; the outer RIFF size still matches the bytes
    // present.
    return riff("RMID", {chunk("data", smf, claimed)});
}

}  // namespace

// Read as pairs for a 4 by 2 picture: 4, 1 fills the bottom row with colour 1 and 0, 0 ends it.
// Then 0, 3 announces three literal pixels, 2, 3 and 5, with a pad byte to keep the count even,
// and 1, 4 adds one pixel of colour 4. After another line end, 0, 1 ends the picture. The rows are
// 1 1 1 1 and 2 3 5 4.
const CaseBytes good_rle8_codes = {4, 1, 0, 0, 0, 3, 2, 3, 5, 0, 1, 4, 0, 0, 0, 1};

CaseBytes rle8_bmp(int width, int height, const CaseBytes &codes, unsigned palette_size)
{
    // palette() only makes the room here; the loop below sets new colours, so that the red of a
    // decoded pixel tells its index. Entry 5, at byte 74, becomes 0, 250, 5.
    CaseBytes b = windows_bmp(width, height, 8, 1, palette(palette_size, 4), codes);
    // Entry i as (i, 255 - i, 0) in the file's blue, green, red order.
    for (unsigned i = 0; i < palette_size; i++) {
        b[file_header + windows_info + 4 * i] = 0;
        b[file_header + windows_info + 4 * i + 1] = 255 - (i & 255);
        b[file_header + windows_info + 4 * i + 2] = i & 255;
    }
    return b;
}

CaseBytes pcm_wav(int channels, int bits, int rate, unsigned frames)
{
    // frames counts sample groups, one sample for each channel: 300 frames of 16-bit stereo make
    // 1200 bytes.
    return riff("WAVE", {format_chunk(1, channels, rate, bits),
                         chunk("data", wave_data(frames * channels * bits / 8))});
}

std::vector<AssetCase> good_pictures()
{
    // The skipping case moves 5 columns right, writes two pixels of colour 7 in columns 5 and 6,
    // ends that row, leaves the second empty and fills the third with nine pixels of colour 1. The
    // pixels passed over have no code of their own.
    std::vector<AssetCase> cases = {
        {"windows_rle8", rle8_bmp(4, 2, good_rle8_codes)},
        {"windows_rle8_skipping", rle8_bmp(9, 3, {0, 2, 5, 0, 2, 7, 0, 0, 0, 0, 9, 1, 0, 1})},
        {"windows_bitfields_16", bitfield_bmp(5, 3, 16)},
        {"windows_bitfields_32", bitfield_bmp(5, 3, 32)},
    };
    // A width of 7 makes rows need padding at every depth but 32 bits: at 8 bits, 7 bytes become
    // 8, and at 24 bits, 21 become 24.
    for (unsigned bits : {1, 4, 8, 16, 24, 32}) {
        cases.push_back({"windows_" + std::to_string(bits) + "_bits", plain_bmp(7, 3, bits)});
        cases.push_back({"os2_" + std::to_string(bits) + "_bits", os2_bmp(7, 3, bits)});
    }
    // Sixteen entries where 8 bits allow 256, so the pixels start at 26 + 48 = 74. A reader must
    // take the palette's length from the pixel offset, not from the depth.
    cases.push_back({"os2_8_bits_short_palette", os2_bmp(7, 3, 8, 16, row_bytes(7, 8) * 3)});
    return cases;
}

std::vector<AssetCase> damaged_pictures()
{
    // 1094 bytes: 54 of headers, 1024 of palette and 16 of codes. The cut at 1024 + 5 past the
    // headers keeps five code bytes and ends inside the literal's code.
    const CaseBytes rle = rle8_bmp(4, 2, good_rle8_codes);
    // 54 bytes of headers and three rows of 24, with no palette. The offsets patched below are 10
    // for the start of the pixels, 14 for the header's size, 18 and 22 for width and height, 28
    // for the depth and 30 for the compression.
    const CaseBytes plain24 = plain_bmp(7, 3, 24);
    // Its palette takes 1024 bytes; the cut after 512 leaves 128 of the 256 entries and no pixels.
    const CaseBytes plain8 = plain_bmp(7, 3, 8);
    // 98 bytes, headers of 26 and rows of 72. In this form the depth stands at offset 24, and a
    // cut at 22 ends just after the sides.
    const CaseBytes os2_24 = os2_bmp(7, 3, 24);
    // Its palette takes 768 bytes, so keeping 300 of them leaves 100 entries.
    const CaseBytes os2_8 = os2_bmp(7, 3, 8);
    // Byte 54, from which the cuts below are counted. The huge-sides cases pair a small file with
    // a large claim: 4096 by 4096 asks for 16 MiB of pixels, while its 4096 line ends take 8192
    // bytes.
    const size_t windows_palette_at = file_header + windows_info;
    // One case per line, read as a table.
    // clang-format off
    return {
        {"empty", {}},
        {"not_a_bmp", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"unknown_header_form", with32(plain24, 14, 108)},
        // Run-length, Windows form
        {"rle8_cut_in_the_header", cut(rle, 30)},
        {"rle8_cut_in_the_codes", cut(rle, windows_palette_at + 1024 + 5)},
        {"rle8_run_past_the_line", rle8_bmp(4, 2, {5, 1, 0, 0, 4, 1, 0, 1})},
        {"rle8_runs_add_up_past_the_line", rle8_bmp(4, 2, {3, 1, 3, 1, 0, 0, 0, 1})},
        {"rle8_literal_past_the_line", rle8_bmp(4, 2, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1})},
        {"rle8_move_above_the_top", rle8_bmp(4, 2, {0, 2, 0, 3, 1, 1, 0, 1})},
        {"rle8_move_past_the_line", rle8_bmp(4, 2, {0, 2, 9, 0, 0, 1})},
        {"rle8_codes_run_out_before_the_picture_ends", rle8_bmp(4, 2, {4, 1, 0, 0})},
        {"rle8_picture_ends_below_the_top_row", rle8_bmp(4, 3, {4, 1, 0, 0, 0, 1})},
        {"rle8_palette_larger_than_256", rle8_bmp(4, 2, good_rle8_codes, 300)},
        {"rle8_palette_past_the_data", cut(rle8_bmp(4, 2, {}), windows_palette_at + 600)},
        {"rle8_absurd_width", rle8_bmp(100000, 2, good_rle8_codes)},
        {"rle8_huge_sides_few_codes", rle8_bmp(4096, 4096, CaseBytes(4096 * 2, 0))},
        {"rle8_huge_sides_moved_over", rle8_bmp(4000, 4000, codes_moving_up(3999))},
        {"rle8_zero_width", rle8_bmp(0, 2, good_rle8_codes)},
        {"rle8_zero_height", rle8_bmp(4, 0, good_rle8_codes)},
        {"rle8_stored_top_down", rle8_bmp(4, -2, good_rle8_codes)},
        {"rle8_not_8_bits", with16(rle, 28, 4)},
        {"rle4", with32(rle8_bmp(4, 2, good_rle8_codes), 30, 2)},
        // Allegro reads the codes from where the header says they start, here
        // two bytes after the palette: from there they overflow the row.
        {"rle8_codes_after_a_gap", windows_bmp(4, 1, 8, 1, palette_then(256, {0, 0}), {9, 1, 0, 0, 0, 1})},
        // Plain, Windows form
        {"plain_huge_sides", with32(with32(plain24, 18, 20000), 22, 20000)},
        {"plain_4096_square_with_100_bytes", cut(with32(with32(plain24, 18, 4096), 22, 4096), windows_palette_at + 100)},
        {"plain_zero_width", with32(plain24, 18, 0)},
        {"plain_zero_height", with32(plain24, 22, 0)},
        {"plain_stored_top_down", with32(plain24, 22, static_cast<unsigned>(-3))},
        {"plain_rows_one_byte_short", cut_by(plain24, 1)},
        {"plain_palette_past_the_data", cut(plain8, windows_palette_at + 512)},
        {"plain_palette_larger_than_256", windows_bmp(7, 3, 8, 0, palette(300, 4), some_pixels(row_bytes(7, 8) * 3))},
        {"plain_pixels_before_the_header_ends", with32(plain24, 10, 20)},
        {"plain_12_bits", with16(plain24, 28, 12)},
        {"bitfields_without_masks", windows_bmp(5, 3, 16, 3, {}, some_pixels(row_bytes(5, 16) * 3))},
        {"bitfields_rows_short", cut_by(bitfield_bmp(5, 3, 32), 4)},
        {"bitfields_24_bits", with16(bitfield_bmp(5, 3, 32), 28, 24)},
        // The older OS/2 form
        {"os2_cut_in_the_header", cut(os2_24, 22)},
        {"os2_huge_sides_858_bytes", os2_bmp(20000, 20000, 8, 256, 64)},
        {"os2_largest_sides", os2_bmp(65535, 65535, 24, 0, 100)},
        {"os2_4096_square_with_100_bytes", os2_bmp(4096, 4096, 24, 0, 100)},
        {"os2_zero_width", os2_bmp(0, 3, 24, 0, 64)},
        {"os2_zero_height", os2_bmp(7, 0, 24, 0, 64)},
        {"os2_rows_one_byte_short", cut_by(os2_24, 1)},
        {"os2_palette_past_the_data", cut(os2_8, file_header + os2_info + 300)},
        {"os2_palette_larger_than_256", os2_bmp(7, 3, 8, 300, row_bytes(7, 8) * 3)},
        {"os2_12_bits", with16(os2_24, 24, 12)},
    };
    // clang-format on
}

std::vector<AssetCase> good_sounds()
{
    // Beyond the plain depths and channels, these hold what a reader has to step over: an unknown
    // chunk, even or odd in length, a format chunk with two more bytes, and a byte after the data.
    return {
        {"mono_8_bits", pcm_wav(1, 8, 22050, 300)},
        {"mono_16_bits", pcm_wav(1, 16, 22050, 300)},
        {"stereo_8_bits", pcm_wav(2, 8, 11025, 300)},
        {"stereo_16_bits", pcm_wav(2, 16, 44100, 300)},
        {"list_chunk_between",
         mono8_wav({chunk("LIST", CaseBytes(10, 'x')), chunk("data", wave_data(300))})},
        {"odd_chunk_before_the_data",
         mono8_wav({chunk("junk", CaseBytes(3, 'x')), chunk("data", wave_data(300))})},
        {"longer_format_chunk",
         riff("WAVE", {format_chunk(1, 1, 22050, 16, 18), chunk("data", wave_data(600))})},
        {"odd_data_then_a_pad_byte",
         [] {
             CaseBytes b = mono8_wav({chunk("data", wave_data(301))});
             // Added after riff() has written its size, so that field does not count it: the file
             // has 346 bytes and the field says 337, 8 less than without the pad.
             b.push_back(0);
             return b;
         }()},
    };
}

std::vector<AssetCase> damaged_sounds()
{
    // 644 bytes: 12 of RIFF header, 24 of format chunk, 8 of data header and 600 of samples. The
    // cut at 30 falls inside the format fields, which run from 20 to 36; the loss of one byte
    // leaves 599 for a chunk that claims 600.
    const CaseBytes good = pcm_wav(1, 16, 22050, 300);
    // clang-format off
    return {
        {"empty", {}},
        {"big_endian_riff", with_tag(good, 0, "RIFX")},
        {"not_wave", with_tag(good, 8, "AVI ")},
        {"cut_in_the_format", cut(good, 30)},
        {"data_claims_2_gib", mono8_wav({chunk("data", wave_data(8), 0x7ffffff0)})},
        {"data_claims_256_mib", mono8_wav({chunk("data", wave_data(8), 0x10000000)})},
        {"data_one_byte_short", cut_by(good, 1)},
        // Allegro takes the length of a cut chunk header from past the end.
        {"data_header_cut_at_the_end", [] { CaseBytes b = mono8_wav({chunk("data", wave_data(30))}); put_tag(b, "data"); b.push_back(')'); return b; }()},
        {"chunk_past_the_end_before_the_data", mono8_wav({chunk("LIST", CaseBytes(4, 'x'), 0x40000000), chunk("data", wave_data(300))})},
        {"data_without_format", riff("WAVE", {chunk("data", wave_data(300))})},
        {"data_before_format", riff("WAVE", {chunk("data", wave_data(300)), format_chunk(1, 1, 22050, 8)})},
        {"two_data_chunks", mono8_wav({chunk("data", wave_data(30)), chunk("data", wave_data(300))})},
        {"two_format_chunks", riff("WAVE", {format_chunk(1, 1, 22050, 8), format_chunk(1, 2, 22050, 16), chunk("data", wave_data(300))})},
        {"format_chunk_too_short", riff("WAVE", {format_chunk(1, 1, 22050, 8, 14), chunk("data", wave_data(300))})},
        {"float_samples", riff("WAVE", {format_chunk(3, 1, 22050, 32), chunk("data", wave_data(300))})},
        {"no_channels", riff("WAVE", {format_chunk(1, 0, 22050, 8), chunk("data", wave_data(300))})},
        {"seven_channels", riff("WAVE", {format_chunk(1, 7, 22050, 16), chunk("data", wave_data(700))})},
        {"12_bits", riff("WAVE", {format_chunk(1, 1, 22050, 12), chunk("data", wave_data(300))})},
        {"rate_zero", riff("WAVE", {format_chunk(1, 1, 0, 8), chunk("data", wave_data(300))})},
        {"rate_a_billion", riff("WAVE", {format_chunk(1, 1, 1000000000, 8), chunk("data", wave_data(300))})},
        {"no_data", mono8_wav({})},
        {"empty_data", mono8_wav({chunk("data", {})})},
        {"16_bit_data_of_one_byte", riff("WAVE", {format_chunk(1, 1, 22050, 16), chunk("data", wave_data(1))})},
        // Allegro reads the 300 bytes of whole samples, then takes the odd
        // byte and the next seven for a second data chunk (and leaks the first).
        {"data_of_part_frames_hiding_a_second_data_chunk", [] {
             CaseBytes data = wave_data(301);
             // At 16 bits mono, 300 bytes are 150 whole samples; this is the byte left over, and
             // it becomes the first letter of a tag.
             data.back() = 'd';
             CaseBytes b = riff("WAVE", {format_chunk(1, 1, 22050, 16), chunk("data", data)});
             // Joined to the 'd' before them, the letters spell "data"; four zeros then read as a
             // size of 0, and one zero is left. They are added after riff(), so the RIFF size does
             // not cover them.
             b.insert(b.end(), {'a', 't', 'a', 0, 0, 0, 0, 0});
             return b;
         }()},
    };
    // clang-format on
}

std::vector<AssetCase> good_music()
{
    // After the first note-on the status byte 0x90 is left out: 0x30, 64, 100 starts note 64 after
    // 48 ticks. The notes end with a velocity of 0, so no note-off status is needed.
    const CaseBytes running_status = {0, 0x90, 60, 100, 0x30, 64,   100,  0x30, 60,
                                      0, 0x30, 64, 0,   0,    0xff, 0x2f, 0};
    // The system-exclusive event's length of 5 includes its closing 0xf7. A text event of three
    // letters follows, then the end of the track.
    const CaseBytes with_sysex = {0,    0xf0, 5,   0x7e, 0x7f, 9, 1,    0xf7, 0, 0xff,
                                  0x03, 3,    'B', 'o',  'l',  0, 0xff, 0x2f, 0};
    // Thirty-two tracks are accepted here and thirty-three stand among the damaged files, so the
    // pair marks the limit on both sides.
    return {
        {"format_0", midi(0, {track(one_note)})},
        {"format_1_three_tracks",
         midi(1, {track(end_only), track(one_note), track(running_status)})},
        {"sysex_and_text", midi(1, {track(with_sysex)})},
        {"bytes_after_the_end_of_track", midi(0, {track([] {
                                                  CaseBytes t = one_note;
                                                  // track() counts this byte, so it lies inside the
                                                  // chunk: 23 bytes, with the end-of-track event
                                                  // finished at 22. A reader has to find the next
                                                  // track by the chunk's size.
                                                  t.push_back(0x42);
                                                  return t;
                                              }())})},
        {"riff_wrapped", rmid(midi(0, {track(one_note)}), midi(0, {track(one_note)}).size())},
        {"thirty_two_tracks", midi(1, std::vector<CaseBytes>(32, track(end_only)))},
    };
}

std::vector<AssetCase> damaged_music()
{
    // 74 bytes: a header of 14 and two tracks of 8 + 22. Cutting after the first leaves 44 bytes
    // while the header still claims two.
    const CaseBytes good = midi(1, {track(one_note), track(one_note)});
    // Wraps events in a header and track with matching sizes, so the events alone are at fault. A
    // meta event claiming 0x40 bytes, for example, runs past a track of 9.
    auto one_track = [](const CaseBytes &events) { return midi(0, {track(events)}); };
    // clang-format off
    return {
        {"empty", {}},
        {"not_midi", with_tag(good, 0, "MThx")},
        {"header_of_8_bytes", [&] { CaseBytes b = midi_header(0, 1, 480, 8); append(b, track(one_note)); return b; }()},
        {"format_2", midi(2, {track(one_note)})},
        {"no_tracks", midi(1, {})},
        {"thirty_three_tracks", midi(1, std::vector<CaseBytes>(33, track(end_only)))},
        {"division_zero", midi(0, {track(one_note)}, 0)},
        {"track_claims_2_gib", midi(0, {track(end_only, 0x7ffffff0)})},
        {"track_claims_256_mib", midi(0, {track(end_only, 0x10000000)})},
        {"track_one_byte_short", cut_by(good, 1)},
        {"second_track_missing", cut(good, 14 + 8 + one_note.size())},
        {"chunk_that_is_not_a_track", [] { CaseBytes b = midi(1, {track(one_note)}); b[14] = 'X'; return b; }()},
        {"track_of_no_bytes", one_track({})},
        {"no_end_of_track", one_track({0, 0x90, 60, 100, 0x60, 0x80, 60, 0})},
        {"end_of_track_with_a_length", one_track({0, 0xff, 0x2f, 1, 0})},
        {"meta_event_past_the_track", one_track({0, 0xff, 0x01, 0x40, 'a', 0, 0xff, 0x2f, 0})},
        {"sysex_past_the_track", one_track({0, 0xf0, 0x7f, 1, 0xf7, 0, 0xff, 0x2f, 0})},
        {"short_tempo", one_track({0, 0xff, 0x51, 2, 0x07, 0xa1, 0, 0xff, 0x2f, 0})},
        {"data_before_any_status", one_track({0, 60, 100, 0, 0xff, 0x2f, 0})},
        {"running_status_after_a_meta_event", one_track({0, 0x90, 60, 100, 0, 0xff, 0x01, 1, 'a', 0x30, 60, 0, 0, 0xff, 0x2f, 0})},
        {"status_where_data_belongs", one_track({0, 0x90, 60, 0x90, 0, 0xff, 0x2f, 0})},
        {"delta_of_five_bytes", one_track({0x81, 0x81, 0x81, 0x81, 0x01, 0xff, 0x2f, 0})},
        {"system_message_in_a_track", one_track({0, 0xf2, 1, 2, 0, 0xff, 0x2f, 0})},
        {"riff_without_rmid", riff("WAVE", {chunk("data", good)})},
        {"rmid_data_past_the_end", rmid(good, good.size() + 100)},
        {"rmid_holding_a_damaged_file", [] { CaseBytes inner = midi(0, {track(end_only, 0x10000000)}); return rmid(inner, inner.size()); }()},
    };
    // clang-format on
}
