// bolvex_frame_bench [RUN_DIR] [FRAMES]
// Times the match frame as the game composes it, without the wait for the
// retrace: clear the buffer, draw_table_frame, copy to a stand-in display.
// Beside it, a plain copy of one 16-bit 640x480 frame, for scale.
#include "present/frame.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const int frame_width = 640;
const int frame_height = 480;
const size_t frame_bytes = frame_width * frame_height * 2;
const int warm_up_frames = 50;

double now_us()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::micro>(clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    size_t index = static_cast<size_t>(fraction * (samples.size() - 1) + 0.5);
    return samples[index];
}

// Keeps the compiler from dropping or merging the copies it cannot see used.
void touch(void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

std::vector<double> time_copies(int count)
{
    std::vector<unsigned char> from(frame_bytes), to(frame_bytes);
    for (size_t i = 0; i < frame_bytes; i++)
        from[i] = static_cast<unsigned char>(i * 7);
    std::vector<double> samples;
    static volatile unsigned checksum = 0;
    for (int i = -warm_up_frames; i < count; i++) {
        from[i & 1023] ^= 1;  // each copy moves different data
        touch(from.data());
        double start = now_us();
        std::memcpy(to.data(), from.data(), frame_bytes);
        touch(to.data());
        double took = now_us() - start;
        checksum = checksum + to[(i * 131) & 1023];
        if (i >= 0)
            samples.push_back(took);
    }
    return samples;
}

// The ball crosses the table and bounces off the walls while both paddles
// follow it, so every frame draws at new places.
void advance(MatchState &state)
{
    state.ball_x += state.ball_dx;
    state.ball_y += state.ball_dy;
    if (state.ball_x < 40 || state.ball_x > 585)
        state.ball_dx = -state.ball_dx;
    if (state.ball_y < 35 || state.ball_y > 430)
        state.ball_dy = -state.ball_dy;
    float paddle = std::min(std::max(state.ball_y - 32, 36.0f), 365.0f);
    state.left_paddle_y = paddle;
    state.right_paddle_y = 401 - paddle;
}

std::vector<double> time_frames(int count, BITMAP *buffer, BITMAP *display)
{
    MatchState state = {};
    state.left_lives = 3;
    state.right_lives = 3;
    state.ball_x = 320;
    state.ball_y = 240;
    state.ball_dx = 6.5f;
    state.ball_dy = 4.25f;
    state.left_paddle_y = 40;
    state.right_paddle_y = 70;
    std::vector<double> samples;
    for (int i = -warm_up_frames; i < count; i++) {
        advance(state);
        if (i % 97 == 0)
            state.right_lives = 1 + (state.right_lives % 3);
        double start = now_us();
        clear_bitmap(buffer);
        draw_table_frame(buffer, state);
        blit(buffer, display, 0, 0, 0, 0, frame_width, frame_height);
        double took = now_us() - start;
        if (i >= 0)
            samples.push_back(took);
    }
    return samples;
}

// The frame must really have drawn the table, or the figures mean nothing.
bool table_drawn(BITMAP *display)
{
    int black = makecol16(0, 0, 0);
    int differing = 0;
    for (int y = 40; y < 440; y += 20)
        for (int x = 16; x < 620; x += 20)
            differing += getpixel(display, x, y) != black;
    return differing > 100;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *run_dir = argc > 1 ? argv[1] : ".";
    int frames = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (frames < 1000)
        frames = 1000;
    if (chdir(run_dir) != 0) {
        std::fprintf(stderr, "frame_bench: cannot enter %s\n", run_dir);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "frame_bench: cannot start Allegro\n");
        return 2;
    }
    set_color_depth(16);
    BITMAP *buffer = create_bitmap_ex(16, frame_width, frame_height);
    BITMAP *display = create_bitmap_ex(16, frame_width, frame_height);
    if (!buffer || !display) {
        std::fprintf(stderr, "frame_bench: no memory for the bitmaps\n");
        return 2;
    }

    // Copies before and after the frames, so a drift in the machine shows in both.
    std::vector<double> copies = time_copies(frames / 2);
    std::vector<double> frame_times = time_frames(frames, buffer, display);
    std::vector<double> more_copies = time_copies(frames / 2);
    copies.insert(copies.end(), more_copies.begin(), more_copies.end());

    if (!table_drawn(display)) {
        std::fprintf(stderr, "frame_bench: the table did not appear; are img/*.bmp in %s?\n",
                     run_dir);
        return 3;
    }
    std::printf("frames %d\n", frames);
    std::printf("frame_median_us %.2f\n", percentile(frame_times, 0.5));
    std::printf("frame_p95_us %.2f\n", percentile(frame_times, 0.95));
    std::printf("copy_median_us %.2f\n", percentile(copies, 0.5));
    destroy_bitmap(display);
    destroy_bitmap(buffer);
    return 0;
}
END_OF_MAIN()
