#include "icon.h"

#include <allegro.h>

#include <cmath>

// Drawn with Allegro's primitives on a canvas four times the icon size, in
// coordinates from 0 to 1 across the icon; the canvas starts in the mask
// colour, and each icon pixel's opacity is the share of its canvas samples
// that something covered, so the edges come out smooth at every size.
namespace {

const int ss = 4;  // supersampling factor

struct Canvas {
    BITMAP *bmp;
    double side;  // canvas pixels per unit
};

int at(const Canvas &c, double v)
{
    return static_cast<int>(std::lround(v * c.side));
}

int rgb(int r, int g, int b)
{
    return makecol32(r, g, b);
}

void disc(const Canvas &c, double x, double y, double r, int colour)
{
    circlefill(c.bmp, at(c, x), at(c, y), at(c, r), colour);
}

void rounded_square(const Canvas &c, double x0, double y0, double x1, double y1, double r,
                    int colour)
{
    rectfill(c.bmp, at(c, x0 + r), at(c, y0), at(c, x1 - r), at(c, y1), colour);
    rectfill(c.bmp, at(c, x0), at(c, y0 + r), at(c, x1), at(c, y1 - r), colour);
    for (double x : {x0 + r, x1 - r})
        for (double y : {y0 + r, y1 - r})
            disc(c, x, y, r, colour);
}

// A straight stroke w wide from (ax, ay) to (bx, by), as a polygon.
void stroke(const Canvas &c, double ax, double ay, double bx, double by, double w, int colour)
{
    double dx = bx - ax, dy = by - ay;
    double len = std::sqrt(dx * dx + dy * dy);
    double nx = -dy / len * w / 2, ny = dx / len * w / 2;
    int points[] = {at(c, ax + nx), at(c, ay + ny), at(c, bx + nx), at(c, by + ny),
                    at(c, bx - nx), at(c, by - ny), at(c, ax - nx), at(c, ay - ny)};
    polygon(c.bmp, 4, points, colour);
}

void see_through(int alpha)
{
    set_trans_blender(0, 0, 0, alpha);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
}

void draw_tile(const Canvas &c)
{
    rounded_square(c, 0.04, 0.04, 0.96, 0.96, 0.17, rgb(232, 238, 244));
    // The surface, lighter towards the bottom as under a lamp.
    const int bands = 16;
    for (int i = 0; i < bands; ++i) {
        double t = double(i) / (bands - 1);
        int colour = rgb(28 + int(14 * t), 74 + int(30 * t), 124 + int(36 * t));
        // Each band is the inner rounded square clipped to its rows.
        set_clip_rect(c.bmp, 0, at(c, 0.085 + 0.83 * i / bands), c.bmp->w - 1,
                      at(c, 0.085 + 0.83 * (i + 1) / bands));
        rounded_square(c, 0.085, 0.085, 0.915, 0.915, 0.13, colour);
    }
    set_clip_rect(c.bmp, 0, 0, c.bmp->w - 1, c.bmp->h - 1);
    // The net across the middle.
    stroke(c, 0.5, 0.09, 0.5, 0.91, 0.025, rgb(210, 220, 232));
}

void draw_paddle(const Canvas &c)
{
    const double x = 0.40, y = 0.44, r = 0.255;
    see_through(90);
    disc(c, x + 0.025, y + 0.03, r, rgb(0, 0, 0));
    stroke(c, x + 0.2, y + 0.23, 0.79, 0.83, 0.12, rgb(0, 0, 0));
    solid_mode();
    // Handle first, the blade covers its end.
    stroke(c, x + 0.16, y + 0.16, 0.76, 0.80, 0.12, rgb(150, 104, 62));
    stroke(c, x + 0.17, y + 0.17, 0.75, 0.79, 0.045, rgb(198, 152, 102));
    disc(c, 0.76, 0.80, 0.06, rgb(150, 104, 62));
    disc(c, x, y, r, rgb(178, 130, 80));
    disc(c, x, y, r - 0.025, rgb(196, 46, 38));
    see_through(90);
    disc(c, x - 0.07, y - 0.08, 0.11, rgb(255, 150, 130));
    solid_mode();
}

void draw_ball(const Canvas &c)
{
    const double x = 0.75, y = 0.25;
    see_through(100);
    disc(c, x + 0.02, y + 0.025, 0.095, rgb(0, 0, 0));
    solid_mode();
    disc(c, x, y, 0.095, rgb(206, 200, 184));
    disc(c, x - 0.008, y - 0.008, 0.082, rgb(246, 242, 230));
    disc(c, x - 0.03, y - 0.03, 0.03, rgb(255, 255, 255));
}

}  // namespace

std::vector<Rgba> make_icon(int size)
{
    std::vector<Rgba> out;
    BITMAP *big = create_bitmap_ex(32, size * ss, size * ss);
    if (!big)
        return out;
    const int empty = makecol32(255, 0, 255);
    clear_to_color(big, empty);
    Canvas c = {big, double(size * ss)};
    draw_tile(c);
    draw_paddle(c);
    draw_ball(c);

    out.reserve(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int r = 0, g = 0, b = 0, covered = 0;
            for (int j = 0; j < ss; ++j) {
                for (int i = 0; i < ss; ++i) {
                    int p = _getpixel32(big, x * ss + i, y * ss + j);
                    if (p == empty)
                        continue;
                    r += getr32(p);
                    g += getg32(p);
                    b += getb32(p);
                    ++covered;
                }
            }
            if (!covered) {
                out.push_back({0, 0, 0, 0});
                continue;
            }
            auto mean = [covered](int sum) {
                return static_cast<std::uint8_t>((sum + covered / 2) / covered);
            };
            out.push_back({mean(r), mean(g), mean(b),
                           static_cast<std::uint8_t>((255 * covered + ss * ss / 2) / (ss * ss))});
        }
    }
    destroy_bitmap(big);
    return out;
}
