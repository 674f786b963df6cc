// One good message of each kind a game and a meeting server send, for the
// unit tests and the fuzzers' seeds.
#pragma once

#include "net/meet_messages.h"

#include <vector>

std::vector<MeetRequest> good_meet_requests();
std::vector<MeetReply> good_meet_replies();
