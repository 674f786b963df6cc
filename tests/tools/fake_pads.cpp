// Loaded into the game with LD_PRELOAD for the pad tests: gamepads that are
// FIFOs a test writes the kernel's joystick events into, found by Allegro's
// own Linux joystick driver, unchanged: no pad, nor even /dev/input, is needed.
//
// Environment:
//   BOLVEX_FAKE_PADS_DIR     the folder of the pads; unset: every call is only
//                            passed on. /dev/input/jsN is the FIFO jsN in it
//                            (no such FIFO: no such pad), and /dev/jsN is
//                            never there, so that no real pad of the machine
//                            joins in.
//   BOLVEX_FAKE_PAD_AXES, BOLVEX_FAKE_PAD_BUTTONS
//                            what each pad has; 8 and 11, an Xbox-style pad
//
// Allegro's driver (src/linux/ljoy.c) calls open, ioctl (JSIOCGVERSION,
// JSIOCGAXES, JSIOCGBUTTONS), select, read and close; the game calls access
// to see a pad gone. select and read work on the FIFO itself; the others are
// answered here. As the kernel does, every open of a pad first gets one
// JS_EVENT_INIT event for each button and axis, giving the pad's state as
// far as events have been written: a driver started again (the game does at
// its main menu) sees a stick that was held as held. The state is taken from
// what the game reads and from what waits in the FIFO when it opens; the test
// holds a flock on the FIFO while it writes, and so does this while it reads
// what waits and writes the start events, so the two never cross.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using OpenFn = int (*)(const char *, int, ...);
using ReadFn = ssize_t (*)(int, void *, size_t);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using AccessFn = int (*)(const char *, int);

const int max_pads = 8;  // Allegro's MAX_JOYSTICKS
const int max_axes = 64;
const int max_buttons = 128;
const char pad_name[] = "Bolvex fake Xbox-style pad";

struct Pad {
    int fd = -1;     // the game's open FIFO, -1 while closed
    ino_t node = 0;  // a new FIFO in its place is a new pad
    int16_t axes[max_axes] = {};
    int16_t buttons[max_buttons] = {};
    unsigned char partial[sizeof(js_event)] = {};
    size_t partial_bytes = 0;
};

pthread_once_t once = PTHREAD_ONCE_INIT;
OpenFn real_open = nullptr;
OpenFn real_open64 = nullptr;
ReadFn real_read = nullptr;
CloseFn real_close = nullptr;
IoctlFn real_ioctl = nullptr;
AccessFn real_access = nullptr;
const char *folder = nullptr;
int axis_count = 8;
int button_count = 11;

std::mutex pads_lock;
Pad pads[max_pads];
std::atomic<int> open_pads{0};  // reads of other files skip the lock while none is open

int count_from(const char *name, int fallback, int largest)
{
    const char *text = getenv(name);
    const int value = text ? atoi(text) : 0;
    return value > 0 && value <= largest ? value : fallback;
}

void start()
{
    real_open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    real_open64 = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
    real_read = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
    real_close = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
    real_ioctl = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    real_access = reinterpret_cast<AccessFn>(dlsym(RTLD_NEXT, "access"));
    const char *dir = getenv("BOLVEX_FAKE_PADS_DIR");
    folder = dir && *dir ? dir : nullptr;
    axis_count = count_from("BOLVEX_FAKE_PAD_AXES", 8, max_axes);
    button_count = count_from("BOLVEX_FAKE_PAD_BUTTONS", 11, max_buttons);
}

void ensure_started()
{
    pthread_once(&once, start);
}

// Which pad a path names: /dev/input/jsN (input true) or /dev/jsN; -1 for any
// other path.
int pad_of(const char *path, bool &input)
{
    if (!folder || !path)
        return -1;
    const char *rest = nullptr;
    if (std::strncmp(path, "/dev/input/js", 13) == 0) {
        rest = path + 13;
        input = true;
    } else if (std::strncmp(path, "/dev/js", 7) == 0) {
        rest = path + 7;
        input = false;
    } else {
        return -1;
    }
    if (rest[0] < '0' || rest[0] > '9' || (rest[1] && (rest[1] < '0' || rest[1] > '9' || rest[2])))
        return -1;
    return atoi(rest);
}

void fifo_of(int pad, char (&path)[4096])
{
    std::snprintf(path, sizeof path, "%s/js%d", folder, pad);
}

Pad *tracked(int fd)
{
    for (Pad &pad : pads)
        if (pad.fd == fd)
            return &pad;
    return nullptr;
}

void take_in(Pad &pad, const void *data, size_t bytes)
{
    const unsigned char *from = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < bytes; i++) {
        pad.partial[pad.partial_bytes++] = from[i];
        if (pad.partial_bytes < sizeof(js_event))
            continue;
        pad.partial_bytes = 0;
        js_event event;
        std::memcpy(&event, pad.partial, sizeof event);
        const int type = event.type & ~JS_EVENT_INIT;
        if (type == JS_EVENT_BUTTON && event.number < max_buttons)
            pad.buttons[event.number] = event.value;
        else if (type == JS_EVENT_AXIS && event.number < max_axes)
            pad.axes[event.number] = event.value;
    }
}

uint32_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u);
}

// What the kernel does on an open: the pad's whole state as start events.
// What the test wrote before the open is read first, so that the start
// events carry it.
void send_start_events(Pad &pad, const char *fifo)
{
    flock(pad.fd, LOCK_EX);
    unsigned char waiting[512];
    pollfd look = {pad.fd, POLLIN, 0};
    while (poll(&look, 1, 0) > 0 && (look.revents & POLLIN)) {
        const ssize_t got = real_read(pad.fd, waiting, sizeof waiting);
        if (got <= 0)
            break;
        take_in(pad, waiting, size_t(got));
    }
    js_event events[max_buttons + max_axes];
    int count = 0;
    const uint32_t time = now_ms();
    for (int b = 0; b < button_count; b++)
        events[count++] = {time, pad.buttons[b], JS_EVENT_BUTTON | JS_EVENT_INIT, uint8_t(b)};
    for (int a = 0; a < axis_count; a++)
        events[count++] = {time, pad.axes[a], JS_EVENT_AXIS | JS_EVENT_INIT, uint8_t(a)};
    const int writer = real_open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
        const ssize_t size = ssize_t(count * sizeof(js_event));
        if (write(writer, events, size_t(size)) != size)
            std::fprintf(stderr, "fake pads: the start events of %s were not all written\n", fifo);
        real_close(writer);
    }
    flock(pad.fd, LOCK_UN);
}

int open_pad(const char *path, int flags, mode_t mode, OpenFn real)
{
    bool input = false;
    const int index = pad_of(path, input);
    if (index < 0)
        return real(path, flags, mode);
    if (!input || index >= max_pads) {
        errno = ENOENT;
        return -1;
    }
    char fifo[4096];
    fifo_of(index, fifo);
    const int fd = real(fifo, flags, mode);
    if (fd < 0)
        return fd;
    struct stat node;
    std::lock_guard<std::mutex> hold(pads_lock);
    Pad &pad = pads[index];
    if (fstat(fd, &node) == 0 && node.st_ino != pad.node) {
        pad = Pad();  // plugged in anew
        pad.node = node.st_ino;
    }
    pad.fd = fd;
    pad.partial_bytes = 0;
    open_pads++;
    send_start_events(pad, fifo);
    return fd;
}

mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

// ioctl and access are declared noexcept by the C library's headers (read,
// open and close, which may be cancellation points, are not).
extern "C" {

__attribute__((visibility("default"))) int open(const char *path, int flags, ...)
{
    ensure_started();
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return open_pad(path, flags, mode, real_open);
}

__attribute__((visibility("default"))) int open64(const char *path, int flags, ...)
{
    ensure_started();
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return open_pad(path, flags, mode, real_open64);
}

__attribute__((visibility("default"))) ssize_t read(int fd, void *buffer, size_t size)
{
    ensure_started();
    const ssize_t got = real_read(fd, buffer, size);
    if (got > 0 && open_pads.load() > 0) {
        std::lock_guard<std::mutex> hold(pads_lock);
        if (Pad *pad = tracked(fd))
            take_in(*pad, buffer, size_t(got));
    }
    return got;
}

__attribute__((visibility("default"))) int close(int fd)
{
    ensure_started();
    if (open_pads.load() > 0) {
        std::lock_guard<std::mutex> hold(pads_lock);
        if (Pad *pad = tracked(fd)) {
            pad->fd = -1;
            open_pads--;
        }
    }
    return real_close(fd);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) noexcept
{
    ensure_started();
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    bool is_pad = false;
    if (open_pads.load() > 0) {
        std::lock_guard<std::mutex> hold(pads_lock);
        is_pad = tracked(fd) != nullptr;
    }
    if (!is_pad)
        return real_ioctl(fd, request, arg);
    if (request == JSIOCGVERSION) {
        *static_cast<uint32_t *>(arg) = JS_VERSION;
        return 0;
    }
    if (request == JSIOCGAXES) {
        *static_cast<uint8_t *>(arg) = uint8_t(axis_count);
        return 0;
    }
    if (request == JSIOCGBUTTONS) {
        *static_cast<uint8_t *>(arg) = uint8_t(button_count);
        return 0;
    }
    if (_IOC_TYPE(request) == 'j' && _IOC_NR(request) == _IOC_NR(JSIOCGNAME(0)) &&
        _IOC_DIR(request) == _IOC_READ) {
        const size_t room = _IOC_SIZE(request);
        const size_t length = sizeof pad_name < room ? sizeof pad_name : room;
        std::memcpy(arg, pad_name, length);
        return int(length);
    }
    errno = EINVAL;  // as the kernel's joydev answers what it does not know
    return -1;
}

__attribute__((visibility("default"))) int access(const char *path, int mode) noexcept
{
    ensure_started();
    bool input = false;
    const int index = pad_of(path, input);
    if (index < 0)
        return real_access(path, mode);
    if (!input) {
        errno = ENOENT;
        return -1;
    }
    char fifo[4096];
    fifo_of(index, fifo);
    return real_access(fifo, mode);
}

}  // extern "C"
