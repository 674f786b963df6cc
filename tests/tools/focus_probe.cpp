// Loaded into the game with LD_PRELOAD: each time the game asks the X server
// who holds the keyboard focus (XGetInputFocus) the call is passed on, and
// when BOLVEX_FOCUS_LOG names a file the time of the question is appended to
// it, as one little-endian u64 of CLOCK_MONOTONIC nanoseconds. The tests
// count the questions from outside the game.

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

using GetInputFocus = int (*)(Display *, Window *, int *);

GetInputFocus real_get_input_focus()
{
    static const GetInputFocus real =
        reinterpret_cast<GetInputFocus>(dlsym(RTLD_NEXT, "XGetInputFocus"));
    return real;
}

int log_file()
{
    static const int fd = [] {
        const char *path = std::getenv("BOLVEX_FOCUS_LOG");
        return path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    return fd;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int XGetInputFocus(Display *display,
                                                                     Window *focus, int *revert_to)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ns = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    if (log_file() >= 0 && write(log_file(), &ns, sizeof ns) != sizeof ns) {
        // A question the log missed only makes the count smaller.
    }
    return real_get_input_focus()(display, focus, revert_to);
}
