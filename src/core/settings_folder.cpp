#include "core/settings_folder.h"

#include "core/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#endif

using namespace settings_parts;

namespace {

#ifdef _WIN32
const char separator = '\\';
const char *const folder_name = "Bolvex";
#else
const char separator = '/';
const char *const folder_name = "bolvex";
#endif
const char *const file_name = "settings.cfg";

}  // namespace

namespace settings_parts {

std::string folder_of(const std::string &path)
{
    size_t at = path.rfind(separator);
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// The whole file, or false with problem set. Opened without waiting (a FIFO
// would block a plain open), and only a regular file of a sane size is read.
bool read_small_file(const std::string &path, std::string &text, std::string &problem)
{
#ifdef _WIN32
    int fd = open(path.c_str(), O_RDONLY | O_BINARY);
#else
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
    if (fd < 0) {
        if (errno != ENOENT)
            problem = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    if (!ok)
        problem = "it cannot be read";
    else if (!S_ISREG(info.st_mode))
        problem = "it is not a plain file";
    else if (info.st_size > largest_settings_file)
        problem = "it is too large";
    ok = ok && problem.empty();
    char buffer[4096];
    while (ok) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = "it cannot be read";
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            text.append(buffer, static_cast<size_t>(got));
            if (static_cast<long>(text.size()) > largest_settings_file) {
                problem = "it is too large";
                ok = false;
            }
        }
    }
    close(fd);
    return ok;
}

}  // namespace settings_parts

namespace {

bool make_folder(const std::string &folder)
{
#ifdef _WIN32
    return _mkdir(folder.c_str()) == 0 || errno == EEXIST;
#else
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
#endif
}

}  // namespace

namespace settings_parts {

// The folder and the folders above it that are missing.
bool make_folders(const std::string &folder)
{
    if (folder.empty())
        return true;
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    std::string parent = folder_of(folder);
    if (!parent.empty() && parent != folder && !make_folders(parent))
        return false;
    return make_folder(folder);
}

// Puts the new file in the old one's place in one step.
bool replace_file(const std::string &from, const std::string &to)
{
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = EACCES;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace settings_parts

bool make_folder_for(const std::string &path)
{
    return make_folders(folder_of(path));
}

std::string settings_path()
{
#ifdef _WIN32
    const char *appdata = std::getenv("APPDATA");
    if (!appdata || !*appdata)
        return std::string();
    return std::string(appdata) + separator + folder_name + separator + file_name;
#else
    // A relative XDG_CONFIG_HOME is not a valid one: it is ignored.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + separator + folder_name + separator + file_name;
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/')
        return std::string();
    return std::string(home) + "/.config/" + folder_name + separator + file_name;
#endif
}
