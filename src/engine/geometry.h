// The table in screen pixels, for the rules of play, the frame and the asset
// generator. Positions are top-left corners; y grows downwards.
#pragma once

const int ball_size = 15;  // a square
const int paddle_width = 20;
const int paddle_height = 80;
const int left_paddle_x = 20;    // columns 20..39
const int right_paddle_x = 600;  // columns 600..619

// The rows the ball rebounds from.
const int top_wall = 35;
const int bottom_wall = 445;

// A side has missed once the ball's left edge is strictly beyond its line.
const int left_miss_line = 10;
const int right_miss_line = 630;

// A paddle that moves past a wall is set back to the limit on that side. The
// top limit is one row below the wall (36, not 35): that is the game's rule,
// and a paddle at the top never quite touches the rail.
inline bool past_top_limit(double top)
{
    return top - 1 < top_wall;
}
inline bool past_bottom_limit(double top)
{
    return top + paddle_height > bottom_wall;
}
const int highest_paddle_top = top_wall + 1;
const int lowest_paddle_top = bottom_wall - paddle_height;

// Where the table picture's top-left corner is drawn.
const int table_x = 8;
const int table_y = 33;
