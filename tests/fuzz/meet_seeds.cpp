// meet_seeds OUTDIR: one request and one reply of each kind, as a game and a
// meeting server send them, in OUTDIR/meet_request and OUTDIR/meet_reply, for
// the two meeting fuzz targets to start from.
#include "meet_cases.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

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
    return ok ? 0 : 1;
}
