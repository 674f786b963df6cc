// A host's answers to the queries of guests on its own networks
// (net/lan_messages.h): its machine name and code, through its ENet socket,
// only to a sender whose address lies within one of this machine's networks,
// at most a few a second, each no larger than the query. Only while it waits
// for a player; every other query is dropped.
#pragma once

#include <cstdint>
#include <string>

struct _ENetHost;

// At most this many answers in any second, to anyone.
const int lan_most_answers_a_second = 5;

// From now on queries are answered with this code (as on the wire; empty:
// none yet); the machine name is read once here.
void answer_lan_queries(const std::string &code);
void stop_lan_answers();

// The datagram the host just read, from its intercept: true when it was a
// query of a guest looking for games (answered or dropped), which ENet must
// not see; false for anything else.
bool take_lan_datagram(_ENetHost *host);

// Queries answered and dropped since answers began.
struct LanAnswerFigures {
    uint64_t answered;
    uint64_t dropped;
};
LanAnswerFigures lan_answer_figures();

// The rule of a few a second: true when one more may go at now_ms.
struct LanAnswerBudget {
    uint32_t second_began_ms = 0;
    int used = 0;
};
bool lan_answer_allowed(LanAnswerBudget &budget, uint32_t now_ms);

// This machine's name as it goes out in an answer.
std::string own_machine_name();
