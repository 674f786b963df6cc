#include "core/settings_lines.h"

namespace {

// The length of the UTF-8 character at text[at] when it is a printable one
// (U+00A0 and above, well formed), else 0.
size_t printable_character(const std::string &text, size_t at)
{
    const unsigned char first = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (first >= 0xc2 && first <= 0xdf)
        length = 2;
    else if (first >= 0xe0 && first <= 0xef)
        length = 3;
    else if (first >= 0xf0 && first <= 0xf4)
        length = 4;
    if (!length || at + length > text.size())
        return 0;
    unsigned long code = first & (0x7f >> length);
    for (size_t i = 1; i < length; i++) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3f);
    }
    const unsigned long least[] = {0, 0, 0xa0, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

}  // namespace

namespace settings_parts {

std::string trimmed(const std::string &s)
{
    size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The name of a "name = value" line, in small letters (the file's names are
// read in any case), or "" when it is not one.
std::string key_of(const std::string &line)
{
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : lower(trimmed(line.substr(0, equals)));
}

// Windows' Notepad may begin a file with a byte order mark: it is kept, and
// is no part of the first line's setting.
const std::string byte_order_mark = "\xef\xbb\xbf";

std::string mark_of(const std::vector<FileLine> &lines, size_t at)
{
    return at == 0 && lines[0].text.compare(0, 3, byte_order_mark) == 0 ? byte_order_mark
                                                                        : std::string();
}

// What a line says, without the spaces around it.
std::string content_of(const std::vector<FileLine> &lines, size_t at)
{
    return trimmed(lines[at].text.substr(mark_of(lines, at).size()));
}

std::vector<FileLine> lines_of(const std::string &text)
{
    std::vector<FileLine> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back({text.substr(from), false});
            break;
        }
        lines.push_back({text.substr(from, end - from), true});
        from = end + 1;
    }
    return lines;
}

// A line of the player's as the warning shows it: at most longest_shown
// characters, every control character or broken byte as '?', so that no
// text of the file's can steer the terminal.
const size_t longest_shown = 40;

std::string shown(const std::string &text)
{
    std::string out;
    size_t at = 0;
    for (size_t characters = 0; at < text.size() && characters < longest_shown; characters++) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7f) {
            out += text[at++];
        } else if (size_t length = printable_character(text, at)) {
            out += text.substr(at, length);
            at += length;
        } else {
            out += '?';
            at++;
        }
    }
    return at < text.size() ? out + "..." : out;
}

}  // namespace settings_parts
