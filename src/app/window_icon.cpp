#include "app/window_icon.h"

#include <allegro.h>

#if defined(ALLEGRO_WITH_XWINDOWS) && defined(BOLVEX_X11_ICON)
#include <xalleg.h>

#include <X11/Xatom.h>
#include <unistd.h>

// Drawn by the asset generator at build time: bolvex_icon_xpm and
// bolvex_net_wm_icon.
#include "app/icon.xpm"

// Allegro's own, read when it makes its window.
extern void *allegro_icon;

void set_window_icon()
{
    allegro_icon = const_cast<char **>(bolvex_icon_xpm);
}

void describe_window_to_desktop()
{
    XLOCK();
    Display *display = _xwin.display;
    const Window window = _xwin.wm_window;  // the one the window manager manages
    if (display && window != None) {
        // Format 32 properties are passed as longs, whatever their size.
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(bolvex_net_wm_icon),
                        sizeof bolvex_net_wm_icon / sizeof bolvex_net_wm_icon[0]);
        const long pid = getpid();
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        char host[256] = "";
        if (gethostname(host, sizeof host - 1) == 0 && host[0]) {
            char *names[] = {host};
            XTextProperty machine;
            if (XStringListToTextProperty(names, 1, &machine)) {
                XSetWMClientMachine(display, window, &machine);
                XFree(machine.value);
            }
        }
        XFlush(display);
    }
    XUNLOCK();
}
#else
void set_window_icon()
{
}

void describe_window_to_desktop()
{
}
#endif
