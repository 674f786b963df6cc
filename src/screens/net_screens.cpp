#include "screens/net_screens.h"

#include "core/colours.h"
#include "core/display.h"
#include "core/program_state.h"
#include "screens/screen_text.h"

#include <allegro.h>

void show_network_lines(const std::vector<std::string> &lines)
{
    clear_to_black();
    int row = 0;
    for (const std::string &line : lines)
        textout_centre_ex(back_buffer, font, line.c_str(), text_centre_x, line_y(row++),
                          packed(text_green), -1);
    present_back_buffer();
}
