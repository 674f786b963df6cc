#include "bmp_rle8.h"

namespace {

const unsigned bi_rle8 = 1;
const unsigned file_header_size = 14;
const unsigned info_header_size = 40;
const unsigned palette_size = 256 * 4;

// Moves right over count pixels without writing them ("delta" codes).
void put_skip(int count, Bytes &out)
{
    while (count > 0) {
        int step = count < 255 ? count : 255;
        out.push_back(0);
        out.push_back(2);
        out.push_back(step);
        out.push_back(0);
        count -= step;
    }
}

// Index 0 is never written: its runs become skips, and a row ends as soon as
// only index 0 is left. Readers leave skipped pixels at index 0, so the picture
// is the same, and Allegro decodes it without touching those pixels: the game
// reads its table at every frame, and most of the table is its surface.
void encode_row(BITMAP *bmp, int y, Bytes &out)
{
    int x = 0;
    int skipped = 0;
    while (x < bmp->w) {
        int colour = bmp->line[y][x];
        int run = 1;
        while (x + run < bmp->w && run < 255 && bmp->line[y][x + run] == colour)
            ++run;
        if (colour == 0) {
            skipped += run;
        } else {
            put_skip(skipped, out);
            skipped = 0;
            out.push_back(run);
            out.push_back(colour);
        }
        x += run;
    }
    out.push_back(0);  // end of line
    out.push_back(0);
}

}  // namespace

Bytes encode_bmp_rle8(BITMAP *bmp, const PALETTE pal)
{
    Bytes pixels;
    for (int y = bmp->h - 1; y >= 0; --y)  // BMP rows go bottom-up
        encode_row(bmp, y, pixels);
    pixels.push_back(0);  // end of bitmap
    pixels.push_back(1);

    const unsigned offset = file_header_size + info_header_size + palette_size;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put_u32le(out, offset + pixels.size());
    put_u32le(out, 0);
    put_u32le(out, offset);

    put_u32le(out, info_header_size);
    put_u32le(out, bmp->w);
    put_u32le(out, bmp->h);
    put_u16le(out, 1);  // planes
    put_u16le(out, 8);  // bits per pixel
    put_u32le(out, bi_rle8);
    put_u32le(out, pixels.size());
    put_u32le(out, 2835);  // 72 dpi
    put_u32le(out, 2835);
    put_u32le(out, 256);
    put_u32le(out, 0);

    // Allegro palettes hold 6-bit components.
    for (int i = 0; i < 256; ++i) {
        out.push_back(pal[i].b * 255 / 63);
        out.push_back(pal[i].g * 255 / 63);
        out.push_back(pal[i].r * 255 / 63);
        out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}
