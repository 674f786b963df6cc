#include "big_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The glyphs as a 0/1 grid with a blank border so sampling off the edge is safe.
struct Glyphs {
    int w = 0, h = 0;
    std::vector<float> cells;

    float at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0.0f;
        return cells[y * w + x];
    }

    // Bilinear sample at a position in glyph cells.
    float sample(double u, double v) const
    {
        int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        double fx = u - x0, fy = v - y0;
        double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
        double bot = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
        return static_cast<float>(top * (1 - fy) + bot * fy);
    }
};

Glyphs render_glyphs(const char *text)
{
    Glyphs g;
    g.w = text_length(font, text) + 2;
    g.h = text_height(font) + 2;
    BITMAP *cells = create_bitmap_ex(8, g.w, g.h);
    g.cells.assign(g.w * g.h, 0.0f);
    if (!cells)
        return g;
    clear_to_color(cells, 0);
    textout_ex(cells, font, text, 1, 1, 1, -1);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            g.cells[y * g.w + x] = getpixel(cells, x, y) ? 1.0f : 0.0f;
    destroy_bitmap(cells);
    return g;
}

// Coverage of the smoothed shape grown by 'grow' output pixels.
double coverage(const Glyphs &g, double ox, double oy, int scale, double grow)
{
    double m = g.sample((ox + 0.5) / scale - 0.5, (oy + 0.5) / scale - 0.5);
    // One glyph cell spans 'scale' pixels, so (m - 0.5) * scale is roughly a
    // signed distance to the edge in output pixels.
    double d = (m - 0.5) * scale + grow;
    return std::min(1.0, std::max(0.0, d + 0.5));
}

void blend(BITMAP *dest, int x, int y, const int rgb[3], double a)
{
    if (a <= 0.0 || x < 0 || y < 0 || x >= dest->w || y >= dest->h)
        return;
    int c = getpixel(dest, x, y);
    int r = getr32(c), gr = getg32(c), b = getb32(c);
    r = static_cast<int>(std::lround(r + (rgb[0] - r) * a));
    gr = static_cast<int>(std::lround(gr + (rgb[1] - gr) * a));
    b = static_cast<int>(std::lround(b + (rgb[2] - b) * a));
    putpixel(dest, x, y, makecol32(r, gr, b));
}

}  // namespace

void draw_big_text(BITMAP *dest, const char *text, int cx, int y, int scale, const TextStyle &style)
{
    Glyphs g = render_glyphs(text);
    const int w = g.w * scale, h = g.h * scale;
    const int left = cx - w / 2;
    // Glyph rows 1..8 of the grid are the letters; the fill gradient spans them.
    const double fill_top = scale, fill_span = 8.0 * scale;

    if (style.shadow_alpha > 0.0) {
        for (int oy = 0; oy < h; ++oy)
            for (int ox = 0; ox < w; ++ox)
                blend(dest, left + ox + style.shadow_dx, y + oy + style.shadow_dy, style.shadow,
                      style.shadow_alpha * coverage(g, ox, oy, scale, style.outline_width));
    }
    for (int oy = 0; oy < h; ++oy) {
        double t = std::min(1.0, std::max(0.0, (oy - fill_top) / fill_span));
        int fill[3];
        for (int i = 0; i < 3; ++i)
            fill[i] =
                static_cast<int>(std::lround(style.top[i] + (style.bottom[i] - style.top[i]) * t));
        for (int ox = 0; ox < w; ++ox) {
            if (style.outline_width > 0.0)
                blend(dest, left + ox, y + oy, style.outline,
                      coverage(g, ox, oy, scale, style.outline_width));
            blend(dest, left + ox, y + oy, fill, coverage(g, ox, oy, scale, 0.0));
        }
    }
}
