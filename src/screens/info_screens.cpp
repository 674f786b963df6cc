#include "screens/info_screens.h"

#include "core/colours.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/waits.h"
#include "screens/screen_text.h"

#include <allegro.h>

namespace {

struct ScreenLine {
    int line;  // counted from the first row, 15 pixels apart
    const char *text;
    bool heading;
};

const ScreenLine credits_lines[] = {
    {0, "Programming and Graphics made by Orin Maskelle.", false},
    {1, "Music and sound effects made by various authors.", false},
};

// Row 225 stays empty between the two sections.
const ScreenLine help_lines[] = {
    {0, "*** Player vs Computer ***", true},
    {1, "Move paddle up -> W or Up Arrow", false},
    {2, "Move paddle down -> S or Down Arrow", false},
    {4, "*** Player vs Player ***", true},
    {5, "Move Paddle One Up -> Up Arrow", false},
    {6, "Move Paddle One Down -> Down Arrow", false},
    {7, "Move Paddle Two Up -> W", false},
    {8, "Move Paddle Two Down -> S", false},
};

template <int N> void show_text_screen(const ScreenLine (&lines)[N])
{
    int green = packed(text_green);
    clear_to_black();
    for (const ScreenLine &line : lines) {
        int colour = line.heading ? packed(heading_red) : green;
        textout_centre(back_buffer, font, line.text, text_centre_x, line_y(line.line), colour);
    }
    present_back_buffer();
    read_key();  // any key ends the screen
}

}  // namespace

void show_credits()
{
    show_text_screen(credits_lines);
}

void show_help()
{
    show_text_screen(help_lines);
}
