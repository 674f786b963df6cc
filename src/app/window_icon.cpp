#include "app/window_icon.h"

#include <allegro.h>

#if defined(ALLEGRO_WITH_XWINDOWS) && defined(BOLVEX_X11_ICON)
// Drawn by the asset generator at build time.
#include "app/icon.xpm"

// Allegro's own, read when it makes its window.
extern void *allegro_icon;

void set_window_icon()
{
    allegro_icon = const_cast<char **>(bolvex_icon_xpm);
}
#else
void set_window_icon()
{
}
#endif
