#include "net/meet_code.h"

#include <cstring>
#include <random>

const char meet_code_alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
static_assert(sizeof meet_code_alphabet == meet_code_alphabet_size + 1, "the alphabet's size");

namespace {

bool in_alphabet(char c)
{
    return c != '\0' && std::strchr(meet_code_alphabet, c) != nullptr;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool read_meet_code(const std::string &text, std::string &code)
{
    const size_t half = meet_code_length / 2;
    if (text.size() != meet_code_length + 1 || text[half] != '-')
        return false;
    std::string read;
    for (size_t i = 0; i < text.size(); i++) {
        if (i == half)
            continue;
        const char c = upper(text[i]);
        if (!in_alphabet(c))
            return false;
        read += c;
    }
    code = read;
    return true;
}

bool is_wire_meet_code(const char *code, size_t length)
{
    if (length != meet_code_length)
        return false;
    for (size_t i = 0; i < length; i++)
        if (!in_alphabet(code[i]))
            return false;
    return true;
}

std::string shown_meet_code(const std::string &code)
{
    if (!is_wire_meet_code(code.data(), code.size()))
        return std::string();
    const size_t half = meet_code_length / 2;
    return code.substr(0, half) + "-" + code.substr(half);
}

std::string draw_meet_code()
{
    // Each character by rejection, so that none is likelier than another.
    std::random_device source;
    std::string code;
    const uint32_t fair = 0xffffffffu - 0xffffffffu % meet_code_alphabet_size;
    while (code.size() < meet_code_length) {
        const uint32_t bits = source();
        if (bits < fair)
            code += meet_code_alphabet[bits % meet_code_alphabet_size];
    }
    return code;
}
