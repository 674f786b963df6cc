#include "core/report.h"

#include <cstdarg>
#include <cstdio>

namespace {

bool verbose = false;

}  // namespace

void set_verbose(bool on)
{
    verbose = on;
}

void report(const char *format, ...)
{
    if (!verbose)
        return;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("bolvex: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    // A Windows program without a console holds stderr back otherwise.
    std::fflush(stderr);
    va_end(arguments);
}
