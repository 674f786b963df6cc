// The host's waiting screen, in lines: the port, what the home router did
// with it, and the machine's own addresses.
#pragma once

#include "net/port_mapping.h"

#include <string>
#include <vector>

// addresses: the machine's IPv4 addresses but loopback. With the mapping off
// (turned off, or not in this build) the router goes unmentioned.
std::vector<std::string> hosting_lines(int port, const MappingStatus &mapping,
                                       const std::vector<std::string> &addresses);

// What the router did, in the screen's words; none while it is off.
std::vector<std::string> port_mapping_lines(int port, const MappingStatus &mapping);
