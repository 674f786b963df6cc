// lan_seeds OUTDIR: the messages of games on the same network for the fuzz
// target to start from: a query, and answers with and without a code.
#include "net/lan_messages.h"

#include <cstdio>
#include <string>

namespace {

void write(const std::string &path, const uint8_t *bytes, size_t size)
{
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lan_seeds OUTDIR\n");
        return 2;
    }
    const std::string out = argv[1];
    uint8_t bytes[lan_message_size];
    LanQuery query = {{1, 2, 3, 4, 5, 6, 7, 8}};
    write(out + "/query", bytes, encode_lan_query(query, bytes, sizeof bytes));
    LanAnswer answer = {{8, 7, 6, 5, 4, 3, 2, 1}, "ABC234", "table-pc"};
    write(out + "/answer", bytes, encode_lan_answer(answer, bytes, sizeof bytes));
    answer.code.clear();
    answer.name = std::string(lan_longest_name, 'n');
    write(out + "/answer_no_code", bytes, encode_lan_answer(answer, bytes, sizeof bytes));
    return 0;
}
