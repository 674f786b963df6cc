#include "core/settings.h"

#include "core/address.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
const char separator = '\\';
const char *const folder_name = "Bolvex";
#else
const char separator = '/';
const char *const folder_name = "bolvex";
#endif
const char *const file_name = "settings.cfg";

std::string folder_of(const std::string &path)
{
    size_t at = path.rfind(separator);
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string trimmed(const std::string &s)
{
    size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

const char *const header = "# Bolvex settings, written by the game.\n";

// The key of a "key = value" line, or "" when it is not one.
std::string key_of(const std::string &line)
{
    size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : trimmed(line.substr(0, equals));
}

// One "key = value" line; false when it is not one the game knows.
bool take_line(const std::string &line, Settings &settings)
{
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    std::string key = trimmed(line.substr(0, equals));
    std::string value = trimmed(line.substr(equals + 1));
    if (is_binding_name(key) && !value.empty()) {
        settings.bindings.push_back({key, value});
        return true;
    }
    if (key == "music" && (value == "on" || value == "off")) {
        settings.music = value == "on";
        return true;
    }
    if (key == "display" && (value == "window" || value == "fullscreen")) {
        settings.display = value == "window" ? DisplayWish::Window : DisplayWish::Fullscreen;
        return true;
    }
    if (key == "open_port" && (value == "on" || value == "off")) {
        settings.open_port = value == "on";
        return true;
    }
    std::string host;
    int port = 0;
    if (key == "join" && read_host_address(value, host, port)) {
        settings.join = value;
        return true;
    }
    if (key == "meet_server" && read_host_address(value, host, port)) {
        settings.meet_server = value;
        return true;
    }
    return false;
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

bool make_folder(const std::string &folder)
{
#ifdef _WIN32
    return _mkdir(folder.c_str()) == 0 || errno == EEXIST;
#else
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
#endif
}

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

}  // namespace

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

bool is_binding_name(const std::string &name)
{
    return name.size() > 4 && (name.compare(0, 4, "key_") == 0 || name.compare(0, 4, "pad_") == 0);
}

Settings read_settings(const std::string &path, std::string &problem)
{
    Settings settings;
    problem.clear();
    std::string text;
    if (path.empty() || !read_small_file(path, text, problem))
        return settings;
    if (text.find('\0') != std::string::npos) {
        problem = "it is not a settings file";
        return settings;
    }
    std::istringstream lines(text);
    std::string line;
    int ignored = 0;
    while (std::getline(lines, line)) {
        std::string content = trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        if (!take_line(content, settings))
            ignored++;
    }
    if (ignored)
        problem = "it holds " + std::to_string(ignored) +
                  (ignored == 1 ? " line" : " lines") + " the game does not understand";
    return settings;
}

bool write_settings(const std::string &path, const Settings &settings, std::string &problem)
{
    problem.clear();
    if (path.empty()) {
        problem = "there is no folder for it (HOME is not set)";
        return false;
    }
    if (!make_folders(folder_of(path))) {
        problem = std::string("its folder cannot be made (") + std::strerror(errno) + ")";
        return false;
    }
    // The game's own lines, each in the place of the file's first line of its
    // key; one with nothing to say (an unsaid display, no host joined yet)
    // takes the file's line away, and one that only says the default
    // (open_port = on) is kept where the file has it but not added.
    struct OwnLine {
        const char *key;
        std::string line;
        bool written;
        bool added = true;
    };
    OwnLine own[] = {
        {"music", std::string("music = ") + (settings.music ? "on" : "off"), false},
        {"display",
         settings.display == DisplayWish::Unsaid
             ? std::string()
             : std::string("display = ") +
                   (settings.display == DisplayWish::Window ? "window" : "fullscreen"),
         false},
        {"join", settings.join.empty() ? std::string() : "join = " + settings.join, false},
        {"open_port", std::string("open_port = ") + (settings.open_port ? "on" : "off"), false,
         !settings.open_port},
        {"meet_server",
         settings.meet_server.empty() ? std::string() : "meet_server = " + settings.meet_server,
         false},
    };
    // What the file holds now, if it is a settings file: its comments and the
    // lines the game understands stay where they are.
    std::string old_text, ignored;
    if (!read_small_file(path, old_text, ignored) || old_text.find('\0') != std::string::npos)
        old_text = header;
    std::string text;
    std::istringstream lines(old_text);
    for (std::string line; std::getline(lines, line);) {
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') {
            text += line + "\n";
            continue;
        }
        OwnLine *mine = nullptr;
        for (OwnLine &o : own)
            if (key_of(content) == o.key)
                mine = &o;
        Settings probe;
        if (!mine) {
            if (take_line(content, probe))
                text += line + "\n";
        } else if (!mine->written) {
            if (!mine->line.empty())
                text += mine->line + "\n";
            mine->written = true;
        }
    }
    for (const OwnLine &o : own)
        if (!o.written && o.added && !o.line.empty())
            text += o.line + "\n";

    std::string temporary = path + ".new";
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        problem = std::string("it cannot be written (") + std::strerror(errno) + ")";
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
#ifndef _WIN32
    ok = fsync(fileno(f)) == 0 && ok;
#endif
    ok = std::fclose(f) == 0 && ok;
    if (!ok || !replace_file(temporary, path)) {
        problem = std::string("it cannot be written (") + std::strerror(errno) + ")";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
