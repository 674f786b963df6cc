// The background music: one tune looping from start-up to shutdown, which the
// player may turn off and on.
#pragma once

// Loads the tune and the instruments it uses, and starts it when on is true.
// The instruments are loaded either way, so that turning the music on later
// never holds the game up.
void start_music(bool on);

// The player's M: the tune goes on where it stopped, or from its beginning
// if it has not played yet.
void set_music_playing(bool on);

void stop_music();
