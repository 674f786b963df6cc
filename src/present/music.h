// The background music: one tune looping from start-up to shutdown.
#pragma once

struct MIDI;

extern MIDI *background_music;

void start_music();
void stop_music();
