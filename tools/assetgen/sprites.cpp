#include "pictures.h"

#include "engine/geometry.h"

#include <algorithm>
#include <cmath>

// Ball and paddle are drawn at exactly the size the game shows them
// (15x15 and 20x80), so its stretch is one to one and nothing gets lost.
// Both have a dark outline, so that they stand out from the light table.
namespace {

const int paddle_w = paddle_width, paddle_h = paddle_height;

const int ball_shades = 12;  // indices 1..12, dark to light
const int ball_highlight = 13;
const int ball_outline = 14;

const int paddle_shades = 10;  // indices 1..10, dark to light
const int paddle_rim = 11;
const int paddle_rim_lit = 12;

const double outline_width = 1.0;  // a pixel beside a transparent one is always on it

double clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

int lerp(int a, int b, double t)
{
    return static_cast<int>(std::lround(a + (b - a) * t));
}

void set_ramp(PALETTE pal, int first, int count, const int dark[3], const int light[3])
{
    for (int i = 0; i < count; ++i) {
        double t = count > 1 ? double(i) / (count - 1) : 1.0;
        set_pal_rgb(pal, first + i, lerp(dark[0], light[0], t), lerp(dark[1], light[1], t),
                    lerp(dark[2], light[2], t));
    }
}

void clear_palette(PALETTE pal)
{
    for (int i = 0; i < PAL_SIZE; ++i)
        set_pal_rgb(pal, i, 0, 0, 0);
    set_mask_entry(pal);
}

}  // namespace

BITMAP *make_ball(PALETTE pal)
{
    clear_palette(pal);
    // An orange ball, as in the real game.
    const int dark[3] = {196, 84, 16};
    const int light[3] = {255, 184, 88};
    set_ramp(pal, 1, ball_shades, dark, light);
    set_pal_rgb(pal, ball_highlight, 255, 236, 200);
    set_pal_rgb(pal, ball_outline, 86, 36, 10);

    BITMAP *bmp = create_bitmap_ex(8, ball_size, ball_size);
    if (!bmp)
        return nullptr;
    clear_to_color(bmp, 0);

    const double c = (ball_size - 1) / 2.0;
    const double r = 7.4;
    // Light from the upper left, towards the viewer.
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    for (int y = 0; y < ball_size; ++y) {
        for (int x = 0; x < ball_size; ++x) {
            double dx = (x - c) / r, dy = (y - c) / r;
            double d2 = dx * dx + dy * dy;
            if (d2 > 1.0)
                continue;
            if (std::sqrt(d2) * r > r - outline_width) {
                putpixel(bmp, x, y, ball_outline);
                continue;
            }
            double nz = std::sqrt(1.0 - d2);
            double lambert = clamp01(dx * lx + dy * ly + nz * lz);
            double shade = 0.35 + 0.65 * lambert;
            int index = 1 + static_cast<int>(std::lround(shade * (ball_shades - 1)));
            putpixel(bmp, x, y, std::min(index, ball_shades));
        }
    }
    // A small shine up and left of the centre.
    rectfill(bmp, 4, 4, 5, 5, ball_highlight);
    putpixel(bmp, 4, 3, ball_shades);
    putpixel(bmp, 3, 4, ball_shades);
    return bmp;
}

BITMAP *make_paddle(PALETTE pal)
{
    clear_palette(pal);
    const int dark[3] = {124, 26, 20};
    const int light[3] = {222, 70, 46};
    set_ramp(pal, 1, paddle_shades, dark, light);
    set_pal_rgb(pal, paddle_rim, 64, 16, 12);
    set_pal_rgb(pal, paddle_rim_lit, 244, 140, 100);

    BITMAP *bmp = create_bitmap_ex(8, paddle_w, paddle_h);
    if (!bmp)
        return nullptr;
    clear_to_color(bmp, 0);

    // Rounded rectangle: distance from each pixel centre to an inner box.
    const double radius = 9.0;
    const double left = radius, right = paddle_w - radius;
    const double top = radius, bottom = paddle_h - radius;
    for (int y = 0; y < paddle_h; ++y) {
        for (int x = 0; x < paddle_w; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double dx = std::max({left - px, 0.0, px - right});
            double dy = std::max({top - py, 0.0, py - bottom});
            double d = std::sqrt(dx * dx + dy * dy);
            if (d > radius)
                continue;
            int index;
            if (d > radius - outline_width) {
                index = paddle_rim;
            } else if (d > radius - 2 * outline_width && (px < paddle_w / 2.0 || py < top)) {
                index =
                    paddle_rim_lit;  // a lit edge inside the outline, where the light comes from
            } else {
                // Rounded across its width, lit from the left.
                double t = (px - paddle_w * 0.4) / (paddle_w / 2.0);
                double shade = clamp01(1.0 - 0.8 * t * t);
                index = 1 + static_cast<int>(std::lround(shade * (paddle_shades - 1)));
            }
            putpixel(bmp, x, y, index);
        }
    }
    return bmp;
}
