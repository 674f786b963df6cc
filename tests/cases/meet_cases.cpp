#include "meet_cases.h"

#include <cstring>

namespace {

MeetRequest request(MeetAsk kind)
{
    MeetRequest m = {};
    m.kind = kind;
    for (size_t i = 0; i < meet_token_size; i++)
        m.token[i] = static_cast<uint8_t>(0xa0 + i);
    return m;
}

MeetReply reply(MeetTell kind)
{
    MeetReply m = {};
    m.kind = kind;
    m.version = meet_protocol_version;
    for (size_t i = 0; i < meet_token_size; i++)
        m.token[i] = static_cast<uint8_t>(0x10 + i);
    return m;
}

}  // namespace

std::vector<MeetRequest> good_meet_requests()
{
    std::vector<MeetRequest> all;
    MeetRequest m = request(MeetAsk::Register);
    m.lan = {0xc0a80114, 7007};  // 192.168.1.20
    all.push_back(m);
    m = request(MeetAsk::Register);
    std::memset(m.token, 0, sizeof m.token);  // the first, before any token
    all.push_back(m);
    all.push_back(request(MeetAsk::Release));
    m = request(MeetAsk::Join);
    std::strcpy(m.code, "K7MP3X");
    m.lan = {0x0a000005, 40000};
    all.push_back(m);
    m = request(MeetAsk::Ready);
    m.session = 0x01020304;
    all.push_back(m);
    m = request(MeetAsk::Relay);
    m.session = 0xfffffffe;
    all.push_back(m);
    m = {};
    m.kind = MeetAsk::Probe;
    for (size_t i = 0; i < meet_nonce_size; i++)
        m.nonce[i] = static_cast<uint8_t>(i * 37);
    all.push_back(m);
    return all;
}

std::vector<MeetReply> good_meet_replies()
{
    std::vector<MeetReply> all;
    all.push_back(reply(MeetTell::Challenge));
    MeetReply m = reply(MeetTell::Registered);
    std::strcpy(m.code, "ZZ2345");
    m.lifetime_s = 30;
    m.seen = {0xcb007101, 61000};
    all.push_back(m);
    m = reply(MeetTell::Introduce);
    m.session = 77;
    m.role = MeetRole::Host;
    m.wait_ms = 0;
    m.other_public = {0xc6120202, 7007};
    m.other_lan = {0xc0a80102, 7007};
    all.push_back(m);
    m.role = MeetRole::Guest;
    m.wait_ms = 300;
    m.other_lan = {0, 0};  // the other side gave none
    all.push_back(m);
    m = reply(MeetTell::RelayReady);
    m.session = 0x80000000;
    const uint8_t tag[meet_tag_size] = {0x5a, 0x01, 0xc3, 0x00};
    std::memcpy(m.tag, tag, meet_tag_size);
    all.push_back(m);
    m = reply(MeetTell::Refusal);
    m.refused = MeetRefused::NoSuchCode;
    m.about = MeetAsk::Join;
    all.push_back(m);
    m.refused = MeetRefused::OtherVersion;  // a server of another version
    m.version = meet_protocol_version + 1;
    m.about = MeetAsk::Register;
    all.push_back(m);
    m = reply(MeetTell::Seen);
    for (size_t i = 0; i < meet_nonce_size; i++)
        m.nonce[i] = static_cast<uint8_t>(200 - i);
    m.seen = {0x7f000001, 1};
    all.push_back(m);
    return all;
}
