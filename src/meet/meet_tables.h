// The meeting server's tables of codes and sessions, and the counts by
// address and /24 that bound each one's share: what the rules of a code and
// of a relay both add to and take from.
#pragma once

#include "meet/meet_server.h"

#include <cstdint>
#include <string>
#include <unordered_map>

uint32_t net_of(uint32_t ip);
// Counts by address or network: one more, or one fewer (forgotten at none).
void count_up(std::unordered_map<uint32_t, size_t> &counts, uint32_t key);
void count_down(std::unordered_map<uint32_t, size_t> &counts, uint32_t key);
size_t count_of(const std::unordered_map<uint32_t, size_t> &counts, uint32_t key);
std::string drawn_code(MeetServer &s);
uint32_t drawn_session_id(MeetServer &s);
void drop_registration(MeetServer &s, uint64_t host);
// A relay counts once for each address and each /24 among its members.
void count_relay(MeetServer &s, const Session &session, bool up);
bool relay_has_room(const MeetServer &s, const Session &session);
void drop_session(MeetServer &s, uint32_t id);
Session *session_of(MeetServer &s, const MeetAddress &member);
