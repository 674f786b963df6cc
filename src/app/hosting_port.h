// The host's port on the home router, around the waiting and the match:
// asked for when hosting starts (unless the player turned it off), its news
// shown as it comes, deleted when hosting ends.
#pragma once

#include "net/port_mapping.h"

void open_hosting_port(int port);

// Looks without waiting; true when what the router did changed since shown,
// which then holds the news (told on stderr with --verbose).
bool hosting_port_news(int port, MappingStatus &shown);

// Deletes the mapping, within a second; nothing when none was asked for.
void close_hosting_port();
