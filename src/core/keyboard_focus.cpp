#include "core/keyboard_focus.h"

#include <allegro.h>
#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>

#include <X11/Xatom.h>
#endif
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>
#endif

#ifdef ALLEGRO_WITH_XWINDOWS
namespace {

bool is_game_window(Window window)
{
    return window != None &&
           (window == _xwin.wm_window || window == _xwin.window || window == _xwin.fs_window);
}

// The window manager's own window, which it names on the root window; some
// (Openbox) park the focus there when they give it to no window, as when the
// game's managed window goes away for fullscreen.
Window window_manager_window(Display *display, Window root)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char *data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False),
                           0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window *>(data);  // format 32 comes as longs
    if (data)
        XFree(data);
    return named;
}

// The focus may sit on another program's window that is destroyed while
// the game walks up from it: Xlib's own handler would end the game for that.
bool window_vanished = false;
XErrorHandler usual_handler = nullptr;

int note_vanished_window(Display *display, XErrorEvent *error)
{
    if (error->error_code == BadWindow) {
        window_vanished = true;
        return 0;
    }
    return usual_handler ? usual_handler(display, error) : 0;
}

// Called with Allegro's X lock held.
FocusHolder holder_of(Display *display, Window focus, bool fullscreen)
{
    const Window root = XDefaultRootWindow(display);
    // Fullscreen holds the keyboard through Allegro's grab: while no other
    // window has the focus, the keys come to the game.
    const FocusHolder no_window = fullscreen ? FocusHolder::Game : FocusHolder::Nobody;
    if (focus == None || focus == PointerRoot || focus == root)
        return no_window;
    // The focus may sit on a window inside one of the game's: walk up.
    for (Window window = focus; window != None && window != root;) {
        if (is_game_window(window))
            return FocusHolder::Game;
        Window root_of, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root_of, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        window = parent;
    }
    if (focus == window_manager_window(display, root))
        return no_window;
    return FocusHolder::Other;
}

FocusHolder locked_holder(Display *display, bool fullscreen)
{
    // Errors of earlier requests still go to the usual handler.
    XSync(display, False);
    usual_handler = XSetErrorHandler(note_vanished_window);
    FocusHolder holder = FocusHolder::Nobody;
    // A window gone mid-walk moved the focus: ask again.
    for (int attempt = 0; attempt < 3; attempt++) {
        window_vanished = false;
        Window focus = None;
        int revert_to = 0;
        XGetInputFocus(display, &focus, &revert_to);
        holder = holder_of(display, focus, fullscreen);
        if (!window_vanished)
            break;
    }
    XSync(display, False);
    XSetErrorHandler(usual_handler);
    return holder;
}

}  // namespace

FocusHolder keyboard_focus_holder(bool fullscreen)
{
    FocusHolder holder = FocusHolder::Nobody;
    XLOCK();
    if (_xwin.display)
        holder = locked_holder(_xwin.display, fullscreen);
    XUNLOCK();
    return holder;
}

void take_keyboard_focus()
{
    XLOCK();
    Display *display = _xwin.display;
    if (display && _xwin.fs_window != None && _xwin.window != None) {
        // Asked and taken with the server held, so that a window given the
        // focus in between keeps it.
        XGrabServer(display);
        if (locked_holder(display, true) != FocusHolder::Other)
            XSetInputFocus(display, _xwin.window, RevertToParent, CurrentTime);
        XUngrabServer(display);
        XSync(display, False);
    }
    XUNLOCK();
}

#elif defined(ALLEGRO_WINDOWS)

FocusHolder keyboard_focus_holder(bool)
{
    // The foreground window is the whole system's, not the asking thread's.
    HWND foreground = GetForegroundWindow();
    if (!foreground)
        return FocusHolder::Nobody;
    HWND game = win_get_window();
    if (foreground == game || GetAncestor(foreground, GA_ROOTOWNER) == game)
        return FocusHolder::Game;
    return FocusHolder::Other;
}

void take_keyboard_focus()
{
}

#else

FocusHolder keyboard_focus_holder(bool)
{
    return FocusHolder::Game;
}

void take_keyboard_focus()
{
}

#endif
