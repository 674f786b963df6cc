// message_seeds OUTDIR: one message of each kind, as the game sends them, for
// the message fuzz target to start from.
#include "engine/match_step.h"
#include "net/messages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Succeeds only if the message encodes to at least one byte, the file opens and fwrite takes all
// the bytes. The file is opened before the size is checked, so a failed encoding can leave an
// empty file.
bool write_message(const std::string &dir, const char *name, const Message &m)
{
    uint8_t bytes[max_message_size];
    const size_t size = encode_message(m, bytes, sizeof bytes);
    FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    const bool written = size > 0 && f && std::fwrite(bytes, 1, size, f) == size;
    if (f)
        std::fclose(f);
    if (!written)
        std::fprintf(stderr, "message_seeds: cannot write %s\n", name);
    return written;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: message_seeds OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    Message hello = {}, welcome = {}, refusal = {}, inputs = {}, checksum = {}, pause = {},
            leave = {}, back = {};
    hello.kind = MessageKind::Hello;
    std::strcpy(hello.version, "1.0.0");
    hello.protocol = protocol_version;
    welcome = hello;
    welcome.kind = MessageKind::Welcome;
    welcome.seed = 12345;
    for (size_t i = 0; i < session_token_size; i++)
        welcome.token[i] = static_cast<uint8_t>(i * 29 + 3);
    refusal.kind = MessageKind::Refusal;
    refusal.refused = Refused::OtherVersion;
    inputs.kind = MessageKind::Inputs;
    inputs.first_step = 100;
    inputs.acknowledged = 98;
    inputs.count = 3;
    inputs.inputs[0] = NetUp;
    inputs.inputs[1] = NetDown | NetResume;
    checksum.kind = MessageKind::Checksum;
    checksum.step = 600;
    checksum.checksum = 0xfeedface;
    pause.kind = MessageKind::Pause;
    pause.paused = true;
    leave.kind = MessageKind::Leave;
    leave.step = 100;
    leave.count = 2;
    leave.first_step = 98;
    leave.inputs[1] = NetDown;
    back.kind = MessageKind::Return;
    std::memcpy(back.token, welcome.token, session_token_size);
    const bool ok = write_message(out, "hello", hello) && write_message(out, "welcome", welcome) &&
                    write_message(out, "refusal", refusal) &&
                    write_message(out, "inputs", inputs) &&
                    write_message(out, "checksum", checksum) &&
                    write_message(out, "pause", pause) && write_message(out, "leave", leave) &&
                    write_message(out, "return", back);
    return ok ? 0 : 1;
}
