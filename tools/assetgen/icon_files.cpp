/*
 * Turns square RGBA pictures into three icon formats: an .ico with PNG images inside, an XPM, and
 * a C array for _NET_WM_ICON. The encoders don't depend on each other and keep no state; each
 * returns its result in memory and leaves writing it to the caller. All of them rely on pixels
 * holding size * size entries, row by row from the top.
 */
#include "icon_files.h"

#include <cstdio>
#include <map>

namespace {

const std::size_t ico_header_size = 6;
const std::size_t ico_entry_size = 16;

// Symbols for the XPM's colours: two of them name up to 64 * 64 colours.
const char xpm_symbols[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+";
const int xpm_symbol_count = 64;

}  // namespace

Bytes encode_ico(const std::vector<IconImage> &images)
{
    // Encoded before the directory is written, since each entry states its PNG's length and
    // position.
    std::vector<Bytes> pngs;
    for (const IconImage &image : images)
        pngs.push_back(encode_png(image.pixels, image.size, image.size));
    Bytes out;
    put_u16le(out, 0);  // reserved
    put_u16le(out, 1);  // an icon, not a cursor
    put_u16le(out, static_cast<unsigned>(images.size()));
    // The first PNG starts after the header and all entries: with 7 images at 6 + 16 * 7 = 118.
    std::uint32_t offset = ico_header_size + ico_entry_size * images.size();
    for (std::size_t i = 0; i < images.size(); i++) {
        const int size = images[i].size;
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
        out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
        out.push_back(0);     // no palette
        out.push_back(0);     // reserved
        put_u16le(out, 1);    // colour planes
        put_u16le(out, 32);   // bits per pixel
        put_u32le(out, static_cast<std::uint32_t>(pngs[i].size()));
        put_u32le(out, offset);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    // Same order as the entries and no padding between, or the offsets above would point wrong.
    for (const Bytes &png : pngs)
        out.insert(out.end(), png.begin(), png.end());
    return out;
}

std::string encode_xpm(const IconImage &image, const std::string &name)
{
    // Colours rounded until the symbols can name them all (one is transparency).
    int drop = 0;
    // Key: the rounded colour as red, green, blue from the high byte down. Value: its symbol's
    // index, filled in once the rounding is settled.
    std::map<std::uint32_t, int> colours;
    for (;;) {
        colours.clear();
        for (const Rgba &p : image.pixels)
            if (p.a >= 128)
                colours.emplace(((p.r >> drop) << 16) | ((p.g >> drop) << 8) | (p.b >> drop), 0);
        // Each round halves the levels per component. At drop 4 there can still be 16 * 16 * 16 =
        // 4096 colours, one too many beside transparency; at 5 there are at most 512, so the loop
        // ends.
        if (static_cast<int>(colours.size()) < xpm_symbol_count * xpm_symbol_count || drop == 7)
            break;
        drop++;
    }
    // The index as two base-64 digits: 70 is 1 * 64 + 6, so "16".
    auto symbol = [](int index) {
        return std::string{xpm_symbols[index / xpm_symbol_count],
                           xpm_symbols[index % xpm_symbol_count]};
    };
    // A space is not among xpm_symbols, so this can't clash with a colour.
    const std::string transparent = "  ";
    std::string out = "/* XPM */\nstatic const char *" + name + "[] = {\n";
    out += "\"" + std::to_string(image.size) + " " + std::to_string(image.size) + " " +
           std::to_string(colours.size() + 1) + " 2\",\n";
    out += "\"" + transparent + " c None\",\n";
    int index = 0;
    char hex[16];
    // Numbers the colours in key order; the pixel rows below look these numbers up, so this has to
    // come first.
    for (auto &entry : colours) {
        entry.second = index;
        const std::uint32_t c = entry.first;
        // Back to 8 bits with the dropped bits as zero: at drop 2, 255 was kept as 63 and comes
        // out as 252.
        const unsigned r = ((c >> 16) & 0xff) << drop, g = ((c >> 8) & 0xff) << drop,
                       b = (c & 0xff) << drop;
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", r, g, b);
        out += "\"" + symbol(index++) + " c #" + hex + "\",\n";
    }
    for (int y = 0; y < image.size; y++) {
        out += "\"";
        for (int x = 0; x < image.size; x++) {
            // The opacity limit and the packing must match the counting loop, or the lookup would
            // add a new colour with index 0.
            const Rgba &p = image.pixels[y * image.size + x];
            if (p.a < 128)
                out += transparent;
            else
                out += symbol(colours[((p.r >> drop) << 16) | ((p.g >> drop) << 8) | (p.b >> drop)]);
        }
        out += y + 1 < image.size ? "\",\n" : "\"\n";
    }
    out += "};\n";
    return out;
}

std::string encode_net_wm_icon(const std::vector<IconImage> &images, const std::string &name)
{
    std::string text = "static const unsigned long " + name + "[] = {\n";
    char number[16];
    for (const IconImage &image : images) {
        std::snprintf(number, sizeof number, "%d, %d,", image.size, image.size);
        text += number;
        int in_line = 0;
        for (const Rgba &p : image.pixels) {
            // Widened before shifting, as an alpha of 128 or more would not fit a signed 32-bit
            // int.
            const unsigned long argb = static_cast<unsigned long>(p.a) << 24 |
                                       static_cast<unsigned long>(p.r) << 16 |
                                       static_cast<unsigned long>(p.g) << 8 | p.b;
            // A line break before every eighth pixel, counting from the first, which also ends the
            // line with the sizes.
            std::snprintf(number, sizeof number, "%s0x%08lx,", in_line++ % 8 ? " " : "\n", argb);
            text += number;
        }
        text += "\n";
    }
    return text + "};\n";
}
