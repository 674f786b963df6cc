// What the meeting server sends: each reply written out and counted, the
// token it carries, and the bound on what an unproven address is sent. Its
// rules (the codes, the relay) all answer through these.
#pragma once

#include "meet/meet_server.h"

#include <cstdint>

uint64_t token_number(const uint8_t *bytes);
void put_token(uint8_t *bytes, uint64_t token);
void count_sent(MeetServer &s, size_t size);
void send_reply(MeetServer &s, MeetPort port, const MeetAddress &to, const MeetReply &reply);
// An answer to an address that has not shown it is the sender: never more
// bytes than came.
void answer_unproven(MeetServer &s, MeetPort port, const MeetAddress &to, const MeetReply &reply,
                     size_t received);
MeetReply reply_of(MeetTell kind);
// A reply to a proven address, carrying the token it should send from now on.
MeetReply told(MeetServer &s, MeetTell kind, const MeetAddress &to, uint64_t now_ms);
void refuse(MeetServer &s, const MeetAddress &to, MeetRefused why, MeetAsk about);
void introduce(MeetServer &s, const Session &session, MeetRole role, uint64_t now_ms);
// Each member is told its own tag, over its own path only.
void tell_relay_ready(MeetServer &s, const Session &session, const MeetAddress &to,
                      uint64_t now_ms);
