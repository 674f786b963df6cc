// bolvex_assets OUTDIR: writes the game's pictures, sound effects and music.
// bolvex_assets --icons OUTDIR: writes the desktop icon as OUTDIR/NxN/apps/bolvex.png.
// bolvex_assets --windows-icon FILE: the icon for the Windows program, an .ico.
// bolvex_assets --x11-icon FILE: the icon of the X11 window, as C source: XPM
// for Allegro's hint and the pixels of the _NET_WM_ICON property.
// bolvex_assets --welcome-drawn FILE: the welcome picture as drawn, before its
//   dithering for the 16-bit screen, for the tests to compare the screen with.
#include "bmp_rle8.h"
#include "effects.h"
#include "icon.h"
#include "icon_files.h"
#include "out_file.h"
#include "pictures.h"
#include "tune.h"
#include "wav_writer.h"

#include "present/asset_files.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool fail(const std::string &message)
{
    std::fprintf(stderr, "bolvex_assets: %s\n", message.c_str());
    return false;
}

// The welcome screen is loaded once, so a plain true-colour BMP is fine.
bool write_welcome(const std::string &path, BITMAP *(*make)(PALETTE) = make_welcome)
{
    PALETTE pal;
    BITMAP *bmp = make(pal);
    if (!bmp)
        return fail("cannot create the welcome picture");
    bool ok = save_bitmap(path.c_str(), bmp, pal) == 0;
    destroy_bitmap(bmp);
    return ok || fail(path + ": cannot write");
}

// Pictures the game reloads every frame: small run-length encoded files.
bool write_rle(const std::string &path, BITMAP *(*make)(PALETTE))
{
    PALETTE pal;
    BITMAP *bmp = make(pal);
    if (!bmp)
        return fail(path + ": cannot create the picture");
    Bytes data = encode_bmp_rle8(bmp, pal);
    destroy_bitmap(bmp);
    std::string error;
    return write_file(path, data, error) || fail(error);
}

bool write_pictures(const std::string &out)
{
    return write_welcome(out + welcome_picture) && write_rle(out + table_picture, make_table) &&
           write_rle(out + ball_picture, make_ball) && write_rle(out + paddle_picture, make_paddle);
}

bool write_sounds(const std::string &out)
{
    std::string error;
    for (const Effect &e : make_effects())
        if (!write_file(out + e.path, encode_wav(e.samples, effect_rate), error))
            return fail(error);
    return true;
}

bool write_music(const std::string &out)
{
    std::string error;
    return write_file(out + background_music_file,
                      encode_midi(make_tune(), tune_ticks_per_quarter), error) ||
           fail(error);
}

// The folder of every asset file.
bool make_folders(const std::string &out)
{
    std::string error;
    for (const char *file : asset_files) {
        std::string path = out + file;
        if (!make_dirs(path.substr(0, path.rfind('/')), error))
            return fail(error);
    }
    return true;
}

// The icon theme's layout, so the folder installs as it is.
bool write_icons(const std::string &out)
{
    std::string error;
    for (int size : icon_sizes) {
        std::string dir = out + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        Bytes png = encode_png(make_icon(size), size, size);
        if (png.empty())
            return fail("cannot draw the " + std::to_string(size) + " pixel icon");
        if (!make_dirs(dir, error) || !write_file(dir + "/bolvex.png", png, error))
            return fail(error);
    }
    return true;
}

bool write_windows_icon(const std::string &path)
{
    std::vector<IconImage> images;
    for (int size : windows_icon_sizes)
        images.push_back({size, make_icon(size)});
    std::string error;
    return write_file(path, encode_ico(images), error) || fail(error);
}

// The size a window manager shows in a title bar and a task switcher, for
// the old XPM hint; docks and task bars pick from the sizes of _NET_WM_ICON.
const int x11_icon_size = 48;
const int net_wm_icon_sizes[] = {16, 32, 48, 64};

bool write_x11_icon(const std::string &path)
{
    std::string text = encode_xpm({x11_icon_size, make_icon(x11_icon_size)}, "bolvex_icon_xpm");
    std::vector<IconImage> images;
    for (int size : net_wm_icon_sizes)
        images.push_back({size, make_icon(size)});
    text += "\n" + encode_net_wm_icon(images, "bolvex_net_wm_icon");
    std::string error;
    return write_file(path, Bytes(text.begin(), text.end()), error) || fail(error);
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    bool icons = mode == "--icons";
    if ((argc != 2 && !icons && mode != "--windows-icon" && mode != "--x11-icon" &&
         mode != "--welcome-drawn") ||
        !argv[argc - 1][0]) {
        std::fprintf(stderr,
                     "usage: bolvex_assets [--icons] OUTDIR\n"
                     "       bolvex_assets --windows-icon|--x11-icon|--welcome-drawn FILE\n");
        return 2;
    }
    std::string out = argv[argc - 1];
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();

    // No display needed: memory bitmaps, drawing and saving work without one.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "bolvex_assets: cannot start Allegro\n");
        return 1;
    }
    set_color_depth(32);

    if (icons)
        return write_icons(out) ? 0 : 1;
    if (mode == "--windows-icon")
        return write_windows_icon(out) ? 0 : 1;
    if (mode == "--x11-icon")
        return write_x11_icon(out) ? 0 : 1;
    if (mode == "--welcome-drawn")
        return write_welcome(out, make_welcome_drawn) ? 0 : 1;
    out += '/';
    bool ok = make_folders(out) && write_pictures(out) && write_sounds(out) && write_music(out);
    return ok ? 0 : 1;
}
