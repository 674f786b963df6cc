// Every file the game reads, relative to its working folder: the one list of
// them. The asset generator writes exactly these, and the build reads this
// file for the package, the Windows zip and the tests (as asset_files.txt in
// the build folder), so keep one file to a line, its path in quotes.
#pragma once

const char *const welcome_picture = "img/welcome.bmp";
const char *const table_picture = "img/table.bmp";
const char *const ball_picture = "img/ball.bmp";
const char *const paddle_picture = "img/paddle.bmp";

const char *const launch_ball_sound = "snd/launchball.wav";
const char *const miss_ball_sound = "snd/missball.wav";
const char *const hit_wall_sound = "snd/hitwall.wav";
const char *const hit_paddle_sound = "snd/hitpaddle.wav";
const char *const menu_sound = "snd/hammeronce.wav";

const char *const background_music_file = "msc/mhending.mid";

const char *const asset_files[] = {
    welcome_picture,   table_picture,   ball_picture,     paddle_picture, launch_ball_sound,
    miss_ball_sound,   hit_wall_sound,  hit_paddle_sound, menu_sound,     background_music_file,
};
