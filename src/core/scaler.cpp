/*
 * Enlarges picture rows by looking each 16-bit pixel up in a colour table, widening the row
 * sideways and then copying it downwards. prepare_scaler fills the table and stores the scale and
 * depth; it must run before scale_rows, which picks the output pixel type from that depth.
 */
#include "core/scaler.h"

#include <allegro.h>
#include <cstring>

namespace {

// One row: the colours looked up once, then each written scale times. Plain
// loops over fixed strides, which the compiler turns into vector stores.
template <class Pixel>
void widen_row(const uint32_t *colour, const uint16_t *source, int width, int scale, Pixel *out)
{
    // Room for 640 pixels, so width must not be larger; scale_into caps it.
    Pixel row[640];
    for (int x = 0; x < width; x++)
        row[x] = static_cast<Pixel>(colour[source[x]]);
    switch (scale) {
    case 1:
        std::memcpy(out, row, sizeof(Pixel) * width);
        break;
    case 2:
        for (int x = 0; x < width; x++)
            out[2 * x] = out[2 * x + 1] = row[x];
        break;
    case 4:
        for (int x = 0; x < width; x++)
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = row[x];
        break;
    // Any other scale: at 3, pixel x lands in columns 3x to 3x + 2.
    default:
        for (int x = 0; x < width; x++)
            for (int i = 0; i < scale; i++)
                *out++ = row[x];
    }
}

template <class Pixel>
void scale_into(const Scaler &scaler, BITMAP *picture, int first, int rows, BITMAP *band)
{
    const int width = picture->w < 640 ? picture->w : 640;
    const size_t row_bytes = sizeof(Pixel) * width * scaler.scale;
    for (int y = 0; y < rows; y++) {
        const uint16_t *source = reinterpret_cast<const uint16_t *>(picture->line[first + y]);
        unsigned char *top = band->line[y * scaler.scale];
        widen_row(scaler.colour.data(), source, width, scaler.scale,
                  reinterpret_cast<Pixel *>(top));
        // Only the top row of each block is computed. At scale 3, row y = 2 fills band rows 6, 7
        // and 8.
        for (int copy = 1; copy < scaler.scale; copy++)
            std::memcpy(band->line[y * scaler.scale + copy], top, row_bytes);
    }
}

}  // namespace

void prepare_scaler(Scaler &scaler, int scale, int depth)
{
    scaler.scale = scale;
    scaler.depth = depth;
    // One entry for each 16-bit value, so no pixel can index past the end.
    scaler.colour.resize(1 << 16);
    for (int pixel = 0; pixel < (1 << 16); pixel++)
        scaler.colour[pixel] = makecol_depth(depth, getr16(pixel), getg16(pixel), getb16(pixel));
}

void scale_rows(const Scaler &scaler, BITMAP *picture, int first, int rows, BITMAP *band)
{
    if (scaler.depth == 32)
        scale_into<uint32_t>(scaler, picture, first, rows, band);
    else
        scale_into<uint16_t>(scaler, picture, first, rows, band);
}
