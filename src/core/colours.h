// The colours of the game's screens, as red, green and blue from 0 to 255.
#pragma once

struct Rgb {
    int red, green, blue;
};

const Rgb text_green = {0, 200, 0};      // every ordinary line, the menu items
const Rgb highlight_red = {200, 0, 0};   // the menu item chosen
const Rgb heading_red = {220, 0, 0};     // the help screen's headings
const Rgb lives_green = {0, 255, 0};     // the lives lines over a match
const Rgb message_blue = {0, 0, 200};    // the lives message after a miss
const Rgb notice_navy = {16, 24, 48};    // behind the pause notice

// The colour packed for the display's mode (makecol): only once a mode is set.
int packed(Rgb colour);
