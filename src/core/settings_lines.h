// The settings file's lines as text: split as they stand (a byte order mark
// and Windows' line ends kept), a line's name and content, and a line as the
// warning shows it. Used by settings.cpp alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace settings_parts {

std::string trimmed(const std::string &s);
std::string lower(std::string text);
// The name of a "name = value" line, in small letters, or "" when it is not one.
std::string key_of(const std::string &line);

// One line of the file as it stands: its bytes without the '\n' (a '\r' of
// a Windows file stays in them), and whether a '\n' ended it.
struct FileLine {
    std::string text;
    bool ended;
};

// The byte order mark that begins line at, if any (only the first can have one).
std::string mark_of(const std::vector<FileLine> &lines, size_t at);
// What a line says, without the spaces around it.
std::string content_of(const std::vector<FileLine> &lines, size_t at);
std::vector<FileLine> lines_of(const std::string &text);
// A line of the player's as the warning shows it: short, and nothing in it
// that could steer the terminal.
std::string shown(const std::string &text);

}  // namespace settings_parts
