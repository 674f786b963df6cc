#include "png_writer.h"

#include <zlib.h>

#include <string>

namespace {

void put_chunk(Bytes &out, const char type[4], const Bytes &data)
{
    put_u32be(out, static_cast<std::uint32_t>(data.size()));
    std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data, not the length.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
    put_u32be(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

Bytes encode_png(const std::vector<Rgba> &pixels, int width, int height)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

    Bytes header;
    put_u32be(header, width);
    put_u32be(header, height);
    header.push_back(8);  // bits per component
    header.push_back(6);  // colour type: RGBA
    header.push_back(0);  // deflate
    header.push_back(0);  // filter method 0
    header.push_back(0);  // not interlaced
    put_chunk(out, "IHDR", header);

    // Each row starts with its filter type; 0 leaves the bytes as they are.
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * width));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const Rgba &p = pixels[static_cast<std::size_t>(y) * width + x];
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packed_size);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}
