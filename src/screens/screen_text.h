// Where and how the menus and the text screens place their lines.
#pragma once

const int text_centre_x = 320;
const int first_line_y = 180;
const int line_spacing = 15;

inline int line_y(int line)
{
    return first_line_y + line_spacing * line;
}

// Every screen starts from a black buffer.
void clear_to_black();
