// meet_seeds OUTDIR: one request and one reply of each kind, as a game and a
// meeting server send them, in OUTDIR/meet_request and OUTDIR/meet_reply, for
// the two readers' fuzz targets to start from; and a meeting as the server's
// fuzz target reads it (meet_server_target.cpp), in OUTDIR/meet_server.
#include "meet_cases.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

bool write_bytes(const std::string &path, const uint8_t *bytes, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    const bool written = size > 0 && f && std::fwrite(bytes, 1, size, f) == size;
    if (f)
        std::fclose(f);
    if (!written)
        std::fprintf(stderr, "meet_seeds: cannot write %s\n", path.c_str());
    return written;
}

// A record of the server target's input: who, a wait, the request's bytes.
void add_record(std::vector<uint8_t> &run, int who, uint8_t wait, MeetRequest m)
{
    uint8_t bytes[max_meet_message_size];
    size_t size = encode_meet_request(m, bytes, sizeof bytes);
    if (size == 0) {  // a placeholder session: the target fills it in
        m.session = 1;
        size = encode_meet_request(m, bytes, sizeof bytes);
        std::memcpy(bytes + meet_header_size + meet_token_size, "SSSS", 4);
    }
    run.push_back(static_cast<uint8_t>(who));
    run.push_back(wait);
    run.push_back(static_cast<uint8_t>(size));
    run.insert(run.end(), bytes, bytes + size);
}

std::vector<uint8_t> a_meeting()
{
    std::vector<uint8_t> run;
    const int host = 0, guest = 4;
    MeetRequest m = {};
    m.kind = MeetAsk::Register;
    add_record(run, host, 0, m);  // no token: challenged
    std::memset(m.token, 'T', meet_token_size);
    m.lan = {0xc0a80102, 7007};
    add_record(run, host, 1, m);
    MeetRequest join = {};
    join.kind = MeetAsk::Join;
    std::memcpy(join.code, "CCCCCC", meet_code_length);
    add_record(run, guest, 2, join);
    std::memset(join.token, 'T', meet_token_size);
    add_record(run, guest, 1, join);
    MeetRequest ready = {};
    ready.kind = MeetAsk::Ready;
    std::memset(ready.token, 'T', meet_token_size);
    add_record(run, host, 3, ready);
    MeetRequest relay = ready;
    relay.kind = MeetAsk::Relay;
    add_record(run, guest, 50, relay);
    // Relayed datagrams with the last tag given ('G's), the last from a new
    // port two seconds on: the guest's, moved.
    const uint8_t enet[] = {0x80, 0x00, 0x12, 0x34, 'G', 'G', 'G', 'G', 0x85, 0xff, 0x00, 0x01};
    for (int who : {guest, host, guest + 1}) {
        run.push_back(static_cast<uint8_t>(who));
        run.push_back(who == guest + 1 ? 50 : 1);
        run.push_back(sizeof enet);
        run.insert(run.end(), enet, enet + sizeof enet);
    }
    MeetRequest probe = {};
    probe.kind = MeetAsk::Probe;
    add_record(run, guest | 8, 0, probe);
    return run;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: meet_seeds OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    mkdir((out + "/meet_request").c_str(), 0755);
    mkdir((out + "/meet_reply").c_str(), 0755);
    bool ok = true;
    int n = 0;
    for (const MeetRequest &m : good_meet_requests()) {
        uint8_t bytes[max_meet_message_size];
        const size_t size = encode_meet_request(m, bytes, sizeof bytes);
        ok = write_bytes(out + "/meet_request/" + std::to_string(n++), bytes, size) && ok;
    }
    n = 0;
    for (const MeetReply &m : good_meet_replies()) {
        uint8_t bytes[max_meet_message_size];
        const size_t size = encode_meet_reply(m, bytes, sizeof bytes);
        ok = write_bytes(out + "/meet_reply/" + std::to_string(n++), bytes, size) && ok;
    }
    mkdir((out + "/meet_server").c_str(), 0755);
    const std::vector<uint8_t> meeting = a_meeting();
    ok = write_bytes(out + "/meet_server/meeting", meeting.data(), meeting.size()) && ok;
    return ok ? 0 : 1;
}
