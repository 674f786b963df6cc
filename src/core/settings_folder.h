// Where the settings file lives and the careful file calls it is read and
// written with: a small regular file only, folders made as needed, a new file
// put in the old one's place in one step. Used by settings.cpp alone.
#pragma once

#include <string>

namespace settings_parts {

std::string folder_of(const std::string &path);
// The whole file, or false with problem set (nothing set for a missing file).
bool read_small_file(const std::string &path, std::string &text, std::string &problem);
// The folder and the folders above it that are missing.
bool make_folders(const std::string &folder);
// Puts the new file in the old one's place in one step.
bool replace_file(const std::string &from, const std::string &to);

}  // namespace settings_parts
