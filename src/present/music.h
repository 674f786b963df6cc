// The background music: one tune looping from start-up to shutdown.
#pragma once

void start_music();
void stop_music();
