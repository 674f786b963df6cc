#include "dither.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// Floyd-Steinberg error diffusion in serpentine order, which leaves no
// regular pattern and no worms running one way. A pixel's error goes only to
// neighbours of a like drawn colour, so a letter or an edge never trades
// light and dark with the other side of it; and no pixel strays more than one
// level of the grid from its drawn colour, so edges stay as sharp as drawn.
// Integer arithmetic, in 256ths of a level, so every build writes the same file.
namespace {

const int channel_bits[3] = {5, 6, 5};

// Neighbours whose drawn colour differs by more than this in a channel (of
// 255) take none of the error: about one and a half steps of the 5-bit grid.
// Shading changes by a level or two a pixel; edges and the net's mesh by more.
const int alike_within = 12;

struct Weight {
    int dx, dy, w;  // dx for rows done left to right; mirrored for the others
};
const Weight fs_weights[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};

int channel(int c, int i)
{
    return i == 0 ? getr32(c) : i == 1 ? getg32(c) : getb32(c);
}

// The n-bit level whose shown value is nearest to want (in 256ths).
int nearest_level(int want, int bits)
{
    int best = 0;
    for (int q = 1; q < 1 << bits; ++q)
        if (std::abs(want - 256 * shown_level(q, bits)) <
            std::abs(want - 256 * shown_level(best, bits)))
            best = q;
    return best;
}

}  // namespace

int shown_level(int level, int bits)
{
    return level << (8 - bits) | level >> (2 * bits - 8);
}

void dither_for_16_bits(BITMAP *bmp)
{
    const int w = bmp->w, h = bmp->h;
    std::vector<int> drawn(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            drawn[y * w + x] = _getpixel32(bmp, x, y);
    auto alike = [&](int a, int b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(channel(drawn[a], i) - channel(drawn[b], i)) > alike_within)
                return false;
        return true;
    };
    // The error carried to each pixel, per channel.
    std::vector<int> carried(3 * w * h, 0);

    for (int y = 0; y < h; ++y) {
        const int dir = (y % 2 == 0) ? 1 : -1;
        for (int n = 0; n < w; ++n) {
            const int x = dir > 0 ? n : w - 1 - n;
            const int at = y * w + x;
            int out[3], error[3];
            for (int i = 0; i < 3; ++i) {
                // At most half a step carried: the nearest level is then at
                // most one step from the drawn colour.
                const int half_step = 128 * 255 / ((1 << channel_bits[i]) - 1);
                int carry = std::clamp(carried[3 * at + i], -half_step, half_step);
                int want = std::clamp(256 * channel(drawn[at], i) + carry, 0, 256 * 255);
                out[i] = shown_level(nearest_level(want, channel_bits[i]), channel_bits[i]);
                error[i] = want - 256 * out[i];
            }
            // The alike neighbours share all of the error, so the colour
            // averages out right up to an edge.
            int taker[4], weight[4], total = 0, count = 0;
            for (const Weight &f : fs_weights) {
                int nx = x + f.dx * dir, ny = y + f.dy;
                if (nx < 0 || nx >= w || ny >= h || !alike(at, ny * w + nx))
                    continue;
                taker[count] = ny * w + nx;
                weight[count++] = f.w;
                total += f.w;
            }
            for (int k = 0; k < count; ++k)
                for (int i = 0; i < 3; ++i)
                    carried[3 * taker[k] + i] += error[i] * weight[k] / total;
            _putpixel32(bmp, x, y, makecol32(out[0], out[1], out[2]));
        }
    }
}
