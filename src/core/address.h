// A host to join as the player gives it, on the command line, in the
// settings file or typed in the game: a name or an IPv4 address, and a port
// after a colon. Only letters, digits, dots and dashes make a name, so that
// nothing else reaches the name lookup.
#pragma once

#include <string>

const size_t longest_host_name = 253;

// A port number, 1 to 65535, in digits only.
bool read_port(const std::string &text, int &port);

// HOST or HOST:PORT; port is left as it was when none is given.
bool read_host_address(const std::string &text, std::string &host, int &port);
