#include "app/alsa_messages.h"

#ifdef BOLVEX_ALSA
#include "core/report.h"

#include <alsa/asoundlib.h>
#include <cstdarg>
#include <cstdio>

namespace {

// ALSA calls it on whichever thread met the problem, Allegro's sound thread too.
void to_verbose(const char *, int, const char *, int, const char *format, ...)
{
    char text[512];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    report("ALSA: %s", text);
}

}  // namespace

void keep_alsa_messages_off_stderr()
{
    // Allegro's driver is a module of its own, loaded at install_sound, that
    // uses the process's one libasound: the handler set here is its handler.
    snd_lib_error_set_handler(to_verbose);
}

#else

void keep_alsa_messages_off_stderr() {}

#endif
