// The fixed text screens: credits and help. Each ends on any key.
#pragma once

void show_credits();
void show_help();
