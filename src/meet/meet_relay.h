// The relay of a session: its tags, its start, its bytes a second, a member
// that moves, and the windows that tell a relay carrying a match from one
// that carries none (docs/meeting.md).
#pragma once

#include "meet/meet_server.h"

#include <cstddef>
#include <cstdint>

void on_relay(MeetServer &s, const MeetAddress &from, const MeetRequest &m, uint64_t now_ms);
// At a window's end: whether the relay carried a match in it, or waited out
// a silence it had the store for.
bool relay_carried(MeetServer &s, Session &session, uint64_t now_ms);
// A datagram that is no meeting message: a session's, to its other member,
// or nobody's.
void relay(MeetServer &s, const MeetAddress &from, const uint8_t *data, size_t size,
           uint64_t now_ms);
