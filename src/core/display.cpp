#include "core/display.h"

#include "core/focus_watch.h"
#include "core/keyboard_focus.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/scaler.h"
#include "input/keyboard.h"

#include <algorithm>
#include <allegro.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#ifdef ALLEGRO_WINDOWS
#include <winalleg.h>
#endif

#ifdef ALLEGRO_WITH_XWINDOWS
// Allegro's X11 driver: sends what was drawn to the X server and waits until
// the server has taken it (its vsync() does the same, then sleeps).
extern "C" void _xwin_flush_buffers(void);
#endif

BITMAP *shown_picture = nullptr;

namespace {

const int largest_scale = 8;

DisplayKind kind = DisplayKind::Window;
int window_scale = 1;
int picture_scale = 1;
int picture_x = 0, picture_y = 0;
// What the player sees of the display: all of it, but on Windows, where the
// display is the desktop's size for the whole run, a window shows only its
// top-left part (below).
int shown_width = 0, shown_height = 0;
Scaler scaler;
// Rows of the picture scaled and copied to the display at a time: a band
// small enough to stay in the processor's cache between the two.
BITMAP *band = nullptr;
int band_rows = 0;

std::atomic<bool> display_lost{false};
// Set on Allegro's thread at every focus loss it reports, among them those
// that the game's own switches cause (X11 reports the keyboard grab of
// fullscreen, and the window's unmapping, as losses): the main thread then
// asks who has the focus.
std::atomic<bool> focus_out_seen{false};
// Set at every gain of the focus it reports: the focus awaited after a
// switch may have come.
std::atomic<bool> focus_in_seen{false};
// Main thread only.
FocusWatch focus_watch;

// Allegro calls these on its own threads: they only note what happened.
void on_switch_out()
{
    note_focus_lost();
    focus_out_seen = true;
}

void on_switch_in()
{
    display_lost = true;
    focus_in_seen = true;
    note_focus_back();
}

// Every set_gfx_mode forgets them. On Windows the default mode would also
// stop the timer and the music while the game is in the background.
void watch_switches()
{
    if (set_display_switch_mode(SWITCH_BACKGROUND) != 0)
        set_display_switch_mode(SWITCH_BACKAMNESIA);
    set_display_switch_callback(SWITCH_OUT, on_switch_out);
    set_display_switch_callback(SWITCH_IN, on_switch_in);
}

// A 640x480 picture is converted by Allegro's own blit, as the game always
// did; a larger one is drawn in the desktop's depth, which the display then
// takes without a conversion.
int depth_for([[maybe_unused]] int scale)
{
    const int desktop = desktop_color_depth() >= 24 ? 32 : 16;
#ifdef ALLEGRO_WINDOWS
    // One mode serves the window and fullscreen (below).
    return desktop;
#else
    return scale == 1 ? 16 : desktop;
#endif
}

#ifdef ALLEGRO_WINDOWS
// On Windows the game sets one mode for the whole run: Allegro's DirectDraw
// window with a picture as large as the desktop. Fullscreen is that window
// without its frame, covering the desktop; a window is the same window with
// its frame, as large as the scaled picture, showing the bitmap's top-left
// part. A switch only restyles and moves the window. DirectDraw's exclusive
// fullscreen came back black under a window manager and then refused the
// window again, and every change of mode runs Allegro's shutdown of the old
// one, which deadlocked with its window thread when the window was activated
// meanwhile (seen under Wine; tools/windows/build_allegro.sh now mends that
// lock, which also held the process at exit): no mode is changed after the
// first.
bool mode_set = false;
LONG framed_style = 0;

// Sets the display and gives the size of what shows of it.
bool set_windows_mode(DisplayKind wanted, int &width, int &height)
{
    int desktop_width, desktop_height;
    desktop_size(desktop_width, desktop_height);
    const int window_width = screen_width * window_scale;
    const int window_height = screen_height * window_scale;
    HWND window = win_get_window();
    if (!mode_set) {
        // Allegro sizes its window for the window's frame, and a framed
        // window cannot have a desktop-sized inside: the frame comes after.
        framed_style = GetWindowLong(window, GWL_STYLE);
        SetWindowLong(window, GWL_STYLE, WS_POPUP);
        // Allegro's Windows window takes widths in fours only.
        const int mode_width = (std::max(desktop_width, window_width) + 3) & ~3;
        const int mode_height = std::max(desktop_height, window_height);
        if (set_gfx_mode(GFX_DIRECTX_WIN, mode_width, mode_height, 0, 0) != 0) {
            SetWindowLong(window, GWL_STYLE, framed_style);
            return false;
        }
        mode_set = true;
    }
    if (wanted == DisplayKind::Fullscreen) {
        SetWindowLong(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        SetWindowPos(window, HWND_TOP, 0, 0, desktop_width, desktop_height,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        width = desktop_width;
        height = desktop_height;
        return true;
    }
    SetWindowLong(window, GWL_STYLE, framed_style | WS_VISIBLE);
    RECT outer = {0, 0, window_width, window_height};
    AdjustWindowRect(&outer, framed_style, FALSE);
    RECT work;
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT{0, 0, desktop_width, desktop_height};
    const int outer_width = outer.right - outer.left, outer_height = outer.bottom - outer.top;
    // Centred on the desktop, its title bar on it.
    const int x = std::max<int>(work.left, (work.left + work.right - outer_width) / 2);
    const int y = std::max<int>(work.top, (work.top + work.bottom - outer_height) / 2);
    SetWindowPos(window, HWND_TOP, x, y, outer_width, outer_height,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    width = window_width;
    height = window_height;
    return true;
}
#endif

void describe_display()
{
    const char *name = gfx_driver ? gfx_driver->name : "none";
#ifdef ALLEGRO_WINDOWS
    name = kind == DisplayKind::Fullscreen ? "DirectDraw borderless window" : "DirectDraw window";
#endif
    report("display: %s, %dx%d, %d bits per pixel; the picture %dx%d at %d,%d (scale %d)",
           name, shown_width, shown_height,
           bitmap_color_depth(screen), screen_width * picture_scale,
           screen_height * picture_scale, picture_x, picture_y, picture_scale);
}

bool set_mode(DisplayKind wanted, int scale)
{
    int width = screen_width * scale, height = screen_height * scale;
    if (wanted == DisplayKind::Fullscreen) {
        desktop_size(width, height);
        scale = largest_picture_scale(width, height);
    }
    const int depth = depth_for(scale);
    // The mode alone takes the display's depth: everything the game makes
    // (its colours, pictures and buffers) stays in 16 bits.
    set_color_depth(depth);
#ifdef ALLEGRO_WINDOWS
    const bool set = set_windows_mode(wanted, width, height);
#else
    int card = wanted == DisplayKind::Window ? GFX_AUTODETECT_WINDOWED : GFX_AUTODETECT_FULLSCREEN;
    const bool set = set_gfx_mode(card, width, height, 0, 0) == 0;
    width = SCREEN_W;
    height = SCREEN_H;
#endif
    set_color_depth(16);
    if (!set)
        return false;

    kind = wanted;
    shown_width = width;
    shown_height = height;
    picture_scale = scale;
    picture_x = (width - screen_width * scale) / 2;
    picture_y = (height - screen_height * scale) / 2;
    if (picture_x < 0 || picture_y < 0)
        picture_x = picture_y = 0;
    destroy_bitmap(band);
    band = nullptr;
    if (scale > 1 || bitmap_color_depth(screen) != 16) {
        prepare_scaler(scaler, scale, bitmap_color_depth(screen) == 32 ? 32 : 16);
        band_rows = 64 / scale;
        band = create_bitmap_ex(scaler.depth, screen_width * scale, band_rows * scale);
    }
    clear_to_color(screen, 0);
#ifdef ALLEGRO_WINDOWS
    // Allegro lets the keyboard go while it sets a fullscreen mode and takes
    // it back when Windows next activates the window; under Wine that
    // activation can come before the letting go, leaving the game deaf.
    // Taking it back here is harmless when it already has it.
    if (wanted == DisplayKind::Fullscreen)
        win_grab_input();
#endif
    watch_switches();
    if (wanted == DisplayKind::Fullscreen)
        take_keyboard_focus();
    await_focus(focus_watch);
    describe_display();
    return true;
}

}  // namespace

int largest_window_scale(int desktop_width, int desktop_height)
{
    int scale = 0;
    while (scale < largest_scale && 10 * screen_width * (scale + 1) <= 9 * desktop_width &&
           10 * screen_height * (scale + 1) <= 9 * desktop_height)
        scale++;
    return scale;
}

int largest_picture_scale(int width, int height)
{
    int scale = 1;
    while (scale < largest_scale && screen_width * (scale + 1) <= width &&
           screen_height * (scale + 1) <= height)
        scale++;
    return scale;
}

void desktop_size(int &width, int &height)
{
    if (get_desktop_resolution(&width, &height) != 0 || width <= 0 || height <= 0) {
        width = screen_width;
        height = screen_height;
    }
}

bool open_display(DisplayKind wanted, int scale)
{
    window_scale = scale;
    if (!set_mode(wanted, scale))
        return false;
    if (!shown_picture)
        shown_picture = create_bitmap_ex(16, screen_width, screen_height);
    if (!shown_picture)
        return false;
    clear_bitmap(shown_picture);
    return true;
}

SwitchResult switch_display()
{
    DisplayKind from = kind;
    DisplayKind to = from == DisplayKind::Window ? DisplayKind::Fullscreen : DisplayKind::Window;
    SwitchResult result = SwitchResult::Switched;
    if (!set_mode(to, window_scale)) {
        std::fprintf(stderr, "bolvex: %s could not be set (%s); staying in %s\n",
                     to == DisplayKind::Fullscreen ? "fullscreen" : "the window", allegro_error,
                     from == DisplayKind::Fullscreen ? "fullscreen" : "the window");
        // A failed set_gfx_mode leaves no display at all.
        if (!set_mode(from, window_scale))
            return SwitchResult::Lost;
        result = SwitchResult::Stayed;
    }
    show_picture();
    return result;
}

DisplayKind display_kind()
{
    return kind;
}

void present_back_buffer()
{
    blit(back_buffer, shown_picture, 0, 0, 0, 0, screen_width, screen_height);
    show_picture();
}

void show_picture()
{
    // All of the picture's copies in one hold of the display: Allegro's
    // Windows window then sends it to the screen once, where each copy on its
    // own would be a DirectDraw blit of its own (many a frame at a scale).
    acquire_screen();
    if (!band) {
        blit(shown_picture, screen, 0, 0, picture_x, picture_y, screen_width, screen_height);
    } else {
        const int band_width = screen_width * picture_scale;
        for (int first = 0; first < screen_height; first += band_rows) {
            const int rows = std::min(band_rows, screen_height - first);
            scale_rows(scaler, shown_picture, first, rows, band);
            blit(band, screen, 0, 0, picture_x, picture_y + first * picture_scale, band_width,
                 rows * picture_scale);
        }
    }
    release_screen();
#ifdef ALLEGRO_WITH_XWINDOWS
    // Out at once: left to itself the driver sends it at its next look for
    // events, up to 10 ms later.
    _xwin_flush_buffers();
#endif
}

bool take_display_lost()
{
    return display_lost.exchange(false);
}

bool take_focus_lost()
{
    const bool loss_seen = focus_out_seen.exchange(false);
    const bool gain_seen = focus_in_seen.exchange(false);
    const long long now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (!focus_question_due(focus_watch, loss_seen, gain_seen, now_ms))
        return false;
    return focus_lost_by(focus_watch, keyboard_focus_holder(kind == DisplayKind::Fullscreen));
}
