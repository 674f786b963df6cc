// The game's asset files, relative to the working directory.
#pragma once

// Each constant has internal linkage, so several source files can include this header without
// clashing at link time; asset_files.h defines the same names, so one source file cannot include
// both.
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
