// bolvex_display_bench SCALE [ROUNDS]
// On the X display named by DISPLAY, opens the game's window at SCALE (a
// whole number) and times, side by side in interleaved rounds:
//   scaling    the 640x480 picture enlarged into a memory bitmap of the
//              display's depth, as the present does it band by band;
//   memcpy     a copy of as many bytes as the scaled picture holds;
//   present    the game's whole present of a picture (scaling and copy to
//              the display);
//   blit       a plain blit of an already scaled bitmap of the same size to
//              the same display.
// Each figure is the median over the rounds of a round's mean, in µs.
#include "core/display.h"
#include "core/scaler.h"

#include <allegro.h>
#include <xalleg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

const int per_round = 10;

double now_us()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::micro>(clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Keeps the compiler from dropping the copies it cannot see used.
void touch(void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

// The X server works after the client has asked: each round waits for it.
void finish_display()
{
    XSync(_xwin.display, False);
}

// A match frame's worth of detail: large areas of few colours, some edges.
void paint(BITMAP *picture)
{
    clear_to_color(picture, makecol16(132, 184, 222));
    rectfill(picture, 0, 0, 639, 32, 0);
    for (int i = 0; i < 40; i++)
        circlefill(picture, (i * 97) % 640, (i * 61) % 480, 8 + i % 20,
                   makecol16((i * 53) % 256, (i * 91) % 256, (i * 17) % 256));
    textout_ex(picture, font, "Left Paddle Lives Left: 3", 2, 10, makecol16(0, 255, 0), -1);
}

}  // namespace

int main(int argc, char **argv)
{
    const int scale = argc > 1 ? std::atoi(argv[1]) : 2;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
    if (scale < 1 || scale > 8 || rounds < 5) {
        std::fprintf(stderr, "usage: bolvex_display_bench SCALE [ROUNDS >= 5]\n");
        return 2;
    }
    if (allegro_init() != 0 || install_timer() != 0) {
        std::fprintf(stderr, "display_bench: no display (is DISPLAY set?)\n");
        return 2;
    }
    set_color_depth(16);
    if (!open_display(DisplayKind::Window, scale)) {
        std::fprintf(stderr, "display_bench: no %d times window: %s\n", scale, allegro_error);
        return 2;
    }
    const int depth = bitmap_color_depth(screen);
    const int width = 640 * scale, height = 480 * scale;
    paint(shown_picture);

    Scaler scaler;
    prepare_scaler(scaler, scale, depth == 32 ? 32 : 16);
    BITMAP *scaled = create_bitmap_ex(scaler.depth, width, height);
    const size_t bytes = static_cast<size_t>(width) * height * (scaler.depth / 8);
    std::vector<unsigned char> from(bytes, 7), to(bytes);

    struct Figure {
        const char *name;
        std::function<void()> run;
        std::vector<double> means;
    };
    std::vector<Figure> figures = {
        {"scaling", [&] { scale_rows(scaler, shown_picture, 0, 480, scaled); }, {}},
        {"memcpy", [&] { std::memcpy(to.data(), from.data(), bytes); touch(to.data()); }, {}},
        {"present", [&] { show_picture(); }, {}},
        {"blit", [&] { blit(scaled, screen, 0, 0, 0, 0, width, height); }, {}},
    };
    for (int round = -2; round < rounds; round++) {
        for (Figure &figure : figures) {
            finish_display();
            double start = now_us();
            for (int i = 0; i < per_round; i++)
                figure.run();
            finish_display();
            if (round >= 0)
                figure.means.push_back((now_us() - start) / per_round);
        }
    }
    // The scaled picture must be the picture, or the figures mean nothing.
    int wrong = 0;
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7)
            wrong += getpixel(scaled, x * scale + scale - 1, y * scale) !=
                     makecol_depth(scaler.depth, getr16(getpixel(shown_picture, x, y)),
                                   getg16(getpixel(shown_picture, x, y)),
                                   getb16(getpixel(shown_picture, x, y)));
    if (wrong) {
        std::fprintf(stderr, "display_bench: %d sampled pixels scaled wrongly\n", wrong);
        return 3;
    }
    std::printf("scale %d\n", scale);
    std::printf("depth %d\n", depth);
    std::printf("size %dx%d\n", width, height);
    for (const Figure &figure : figures)
        std::printf("%s_us %.1f\n", figure.name, median(figure.means));
    return 0;
}
END_OF_MAIN()
