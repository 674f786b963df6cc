/*
 * Encodes RGBA pixels as a PNG in memory through libpng's simplified API; a failure in either pass
 * gives an empty result.
 */
#include "png_writer.h"

#include <png.h>

#include <cstring>

Bytes encode_png(const std::vector<Rgba> &pixels, int width, int height)
{
    png_image image;
    // Also nulls the opaque pointer, as libpng requires before the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    static_assert(sizeof(Rgba) == 4, "pixels are packed as libpng reads them");

    // The first call asks for the size, the second writes.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    // Cut to the byte count the second call reported.
    out.resize(size);
    return out;
}
