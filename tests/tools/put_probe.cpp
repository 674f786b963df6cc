// Loaded into the game with LD_PRELOAD: every picture the game puts on the X
// server (XShmPutImage, XPutImage) is passed on unchanged, and when
// BOLVEX_PUT_LOG names a file, one 64-byte record per put is appended to it:
// when it was put, where, and where the ball and the left paddle are in it.
// The tests read the records (tests/harness/frames.py) to see which steps of
// play each frame shows, from outside the game.
//
// Environment:
//   BOLVEX_PUT_LOG     the log file; unset: only pass the calls on
//   BOLVEX_PUT_BALL, BOLVEX_PUT_PADDLE, BOLVEX_PUT_TABLE
//                      the screen colours (RRGGBB, comma-separated) of each
//   BOLVEX_PUT_TOL     how far (per channel) a pixel may be from them; 3
//   BOLVEX_PUT_SCALE   the picture's scale on the screen; 1
//
// The record (little-endian, see frames.py): u64 CLOCK_MONOTONIC ns at the
// call; i32 destination x, y, w, h; i32 ball box x0, y0, x1, y1 (inclusive,
// destination coordinates, -1 when none); i32 top row of the left paddle (-1);
// u32 table-coloured samples, samples read, ns the probe took, which call
// (1 XShmPutImage, 2 XPutImage), thread id, the drawable put to; u32 zero.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Record {
    uint64_t t_ns;
    int32_t x, y, w, h;
    int32_t ball_x0, ball_y0, ball_x1, ball_y1;
    int32_t paddle_top;
    uint32_t table_samples;
    uint32_t samples;
    uint32_t probe_ns;
    uint32_t call;
    uint32_t thread;
    uint32_t drawable;
    uint32_t unused;
};
static_assert(sizeof(Record) == 72, "the reader expects 72-byte records");

enum Kind : uint8_t { Other = 0, Table = 1, Ball = 2, Paddle = 3, Clash = 4 };

using ShmPut = Bool (*)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned int,
                        unsigned int, Bool);
using CorePut = int (*)(Display *, Drawable, GC, XImage *, int, int, int, int, unsigned int,
                        unsigned int);

pthread_once_t once = PTHREAD_ONCE_INIT;
ShmPut real_shm_put = nullptr;
CorePut real_core_put = nullptr;
int log_fd = -1;
int scale = 1;
// Six bits a channel: 256 KiB, small enough to stay cached while a frame is read.
uint8_t kinds[1 << 18];

int cell(int r, int g, int b)
{
    return (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
}

// Every cell holding a colour within tol of rgb gets the kind; a cell two
// kinds claim is neither (the harness checks that none is).
void mark(uint32_t rgb, int tol, Kind kind)
{
    const int c[3] = {int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff)};
    int lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        lo[i] = (c[i] - tol < 0 ? 0 : c[i] - tol) >> 2;
        hi[i] = (c[i] + tol > 255 ? 255 : c[i] + tol) >> 2;
    }
    for (int r = lo[0]; r <= hi[0]; r++)
        for (int g = lo[1]; g <= hi[1]; g++)
            for (int b = lo[2]; b <= hi[2]; b++) {
                uint8_t &k = kinds[r << 12 | g << 6 | b];
                k = (k == Other || k == kind) ? kind : Clash;
            }
}

void mark_list(const char *name, int tol, Kind kind)
{
    const char *list = getenv(name);
    while (list && *list) {
        char *end = nullptr;
        unsigned long rgb = strtoul(list, &end, 16);
        if (end == list)
            break;
        mark(uint32_t(rgb), tol, kind);
        list = *end == ',' ? end + 1 : end;
    }
}

void start()
{
    real_shm_put = reinterpret_cast<ShmPut>(dlsym(RTLD_NEXT, "XShmPutImage"));
    real_core_put = reinterpret_cast<CorePut>(dlsym(RTLD_NEXT, "XPutImage"));
    const char *path = getenv("BOLVEX_PUT_LOG");
    if (!path || !*path)
        return;
    const char *tol_text = getenv("BOLVEX_PUT_TOL");
    const int tol = tol_text ? atoi(tol_text) : 3;
    const char *scale_text = getenv("BOLVEX_PUT_SCALE");
    scale = scale_text && atoi(scale_text) > 0 ? atoi(scale_text) : 1;
    mark_list("BOLVEX_PUT_TABLE", tol, Table);
    mark_list("BOLVEX_PUT_BALL", tol, Ball);
    mark_list("BOLVEX_PUT_PADDLE", tol, Paddle);
    // Appended a whole record per write: a reader never waits on a buffer.
    log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

uint64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

int shift_of(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return mask == 0xff ? shift : -1;
}

// Reads the put's pixels: every scale-th row, and in it every 4*scale-th
// column, so that every row of the ball (no run under five pixels) and the
// paddle's rounded top (eight) is hit; a hit on the ball is followed left and
// right to its exact ends. Rows come in scale identical copies.
void scan(const XImage *image, int src_x, int src_y, int w, int h, Record &rec)
{
    if (image->bits_per_pixel != 32 || !image->data)
        return;
    const int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask),
              bs = shift_of(image->blue_mask);
    if (rs < 0 || gs < 0 || bs < 0)
        return;
    const bool swap = image->byte_order != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst
                                                                                      : MSBFirst);
    auto kind_at = [&](const uint32_t *row, int x) {
        uint32_t p = row[x];
        if (swap)
            p = __builtin_bswap32(p);
        return kinds[cell(p >> rs & 0xff, p >> gs & 0xff, p >> bs & 0xff)];
    };
    const int col_step = 4 * scale;
    int bx0 = w, bx1 = -1, by0 = h, by1 = -1, paddle = -1;
    for (int y = 0; y < h; y += scale) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(
                                  image->data + size_t(src_y + y) * image->bytes_per_line) +
                              src_x;
        for (int x = 0; x < w; x += col_step) {
            rec.samples++;
            const uint8_t k = kind_at(row, x);
            if (k == Table) {
                rec.table_samples++;
            } else if (k == Ball) {
                int a = x, b = x;
                while (a > 0 && kind_at(row, a - 1) == Ball)
                    a--;
                while (b + 1 < w && kind_at(row, b + 1) == Ball)
                    b++;
                bx0 = a < bx0 ? a : bx0;
                bx1 = b > bx1 ? b : bx1;
                by0 = y < by0 ? y : by0;
                by1 = y + scale - 1 < h ? y + scale - 1 : h - 1;
                x = b - b % col_step;  // on past the run
            } else if (k == Paddle && paddle < 0 && 2 * x < w) {
                paddle = y;
            }
        }
    }
    if (bx1 >= 0) {
        rec.ball_x0 = rec.x + bx0;
        rec.ball_x1 = rec.x + bx1;
        rec.ball_y0 = rec.y + by0;
        rec.ball_y1 = rec.y + by1;
    }
    if (paddle >= 0)
        rec.paddle_top = rec.y + paddle;
}

void log_put(uint64_t t, uint32_t call, Drawable d, const XImage *image, int src_x, int src_y,
             int dst_x, int dst_y, unsigned int w, unsigned int h)
{
    const uint64_t probe_start = now_ns();
    Record rec;
    std::memset(&rec, 0, sizeof rec);
    rec.t_ns = t;
    rec.x = dst_x;
    rec.y = dst_y;
    rec.w = int(w);
    rec.h = int(h);
    rec.ball_x0 = rec.ball_y0 = rec.ball_x1 = rec.ball_y1 = rec.paddle_top = -1;
    rec.call = call;
    rec.thread = uint32_t(syscall(SYS_gettid));
    rec.drawable = uint32_t(d);
    if (image && src_x >= 0 && src_y >= 0 && src_x + int(w) <= image->width &&
        src_y + int(h) <= image->height)
        scan(image, src_x, src_y, int(w), int(h), rec);
    rec.probe_ns = uint32_t(now_ns() - probe_start);
    if (write(log_fd, &rec, sizeof rec) != ssize_t(sizeof rec)) {
        close(log_fd);  // a full disk or a closed file: stop logging, keep playing
        log_fd = -1;
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) Bool XShmPutImage(Display *display, Drawable d, GC gc,
                                                         XImage *image, int src_x, int src_y,
                                                         int dst_x, int dst_y, unsigned int w,
                                                         unsigned int h, Bool send_event)
{
    pthread_once(&once, start);
    if (!real_shm_put)
        return False;
    const uint64_t t = now_ns();
    Bool result = real_shm_put(display, d, gc, image, src_x, src_y, dst_x, dst_y, w, h,
                               send_event);
    if (log_fd >= 0)
        log_put(t, 1, d, image, src_x, src_y, dst_x, dst_y, w, h);
    return result;
}

__attribute__((visibility("default"))) int XPutImage(Display *display, Drawable d, GC gc,
                                                     XImage *image, int src_x, int src_y,
                                                     int dst_x, int dst_y, unsigned int w,
                                                     unsigned int h)
{
    pthread_once(&once, start);
    if (!real_core_put)
        return 0;
    const uint64_t t = now_ns();
    int result = real_core_put(display, d, gc, image, src_x, src_y, dst_x, dst_y, w, h);
    if (log_fd >= 0)
        log_put(t, 2, d, image, src_x, src_y, dst_x, dst_y, w, h);
    return result;
}

}  // extern "C"
