#include "core/settings.h"

#include "core/address.h"
#include "core/settings_folder.h"
#include "core/settings_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace settings_parts;

namespace {

const char *const header = "# Bolvex settings, written by the game.\n";

// Key names and button numbers are plain ASCII: a binding line holding
// anything else is none, and never reaches the input layer's messages.
bool plain_text(const std::string &text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c > 0x7e)
            return false;
    return true;
}

// One "name = value" line; false when it is not one the game knows.
bool take_line(const std::string &line, Settings &settings)
{
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    std::string key = key_of(line);
    std::string value = trimmed(line.substr(equals + 1));
    if (is_binding_name(key) && !value.empty()) {
        if (!plain_text(key) || !plain_text(value))
            return false;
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
    if (key == "lan" && (value == "on" || value == "off")) {
        settings.lan = value == "on";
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
    if (key == "dht" && (value == "on" || value == "off")) {
        settings.dht = value == "on";
        return true;
    }
    if (key == "dht_bootstrap" && plain_text(value) && read_dht_bootstrap_list(value)) {
        settings.dht_bootstrap = value;
        return true;
    }
    return false;
}

// The lines the game writes itself, each "name = value".
const char *const own_names[] = {"music",       "display", "join",         "open_port",
                                 "meet_server", "dht",     "dht_bootstrap"};
const int own_count = sizeof own_names / sizeof own_names[0];

int own_index(const std::string &key)
{
    for (int k = 0; k < own_count; k++)
        if (key == own_names[k])
            return k;
    return -1;
}

// What settings say in the game's own line k; "" when there is nothing to say
// (an unsaid display, no host joined yet, no meeting server).
std::string own_line(int k, const Settings &settings)
{
    switch (k) {
    case 0:
        return std::string("music = ") + (settings.music ? "on" : "off");
    case 1:
        if (settings.display == DisplayWish::Unsaid)
            return std::string();
        return std::string("display = ") +
               (settings.display == DisplayWish::Window ? "window" : "fullscreen");
    case 2:
        return settings.join.empty() ? std::string() : "join = " + settings.join;
    case 3:
        return std::string("open_port = ") + (settings.open_port ? "on" : "off");
    case 4:
        return settings.meet_server.empty() ? std::string()
                                            : "meet_server = " + settings.meet_server;
    case 5:
        return std::string("dht = ") + (settings.dht ? "on" : "off");
    default:
        return settings.dht_bootstrap.empty() ? std::string()
                                              : "dht_bootstrap = " + settings.dht_bootstrap;
    }
}

// The warning names this many lines at most, then how many more.
const int most_lines_named = 5;

}  // namespace

bool read_dht_bootstrap_list(const std::string &text)
{
    const int most = 8;
    int count = 0;
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        const std::string item = trimmed(
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        std::string host;
        int port = 0;
        if (++count > most || item.find(':') == std::string::npos ||
            !read_host_address(item, host, port))
            return false;
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}

bool is_binding_name(const std::string &name)
{
    // More than four characters, so "key_" alone is no name but "key_m" is. What follows the
    // prefix is not checked here.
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
    const std::vector<FileLine> lines = lines_of(text);
    int ignored = 0;
    std::string named;
    for (size_t at = 0; at < lines.size(); at++) {
        std::string content = content_of(lines, at);
        if (content.empty() || content[0] == '#' || take_line(content, settings))
            continue;
        if (++ignored <= most_lines_named)
            named += std::string(ignored == 1 ? ": " : ", ") + "line " + std::to_string(at + 1) +
                     " \"" + shown(content) + "\"";
    }
    if (ignored > most_lines_named)
        named += " and " + std::to_string(ignored - most_lines_named) + " more";
    if (ignored)
        problem = "it holds " + std::to_string(ignored) + (ignored == 1 ? " line" : " lines") +
                  " the game does not understand" + named;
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
    // The file as it stands, unless it is no settings file at all (then it
    // is written anew); and what it says, as read_settings reads it.
    std::string old_text, ignored;
    if (!read_small_file(path, old_text, ignored) || old_text.find('\0') != std::string::npos)
        old_text = header;
    std::vector<FileLine> lines = lines_of(old_text);
    Settings now;
    // For each of the game's own names: the line that counts (the last one
    // read) and the last one of that name that could not be read.
    int counts[own_count], damaged[own_count];
    for (int k = 0; k < own_count; k++)
        counts[k] = damaged[k] = -1;
    std::vector<bool> understood(lines.size(), false);
    for (size_t at = 0; at < lines.size(); at++) {
        const std::string content = content_of(lines, at);
        const int k = content.empty() || content[0] == '#' ? -1 : own_index(key_of(content));
        if (k < 0)
            continue;
        understood[at] = take_line(content, now);
        (understood[at] ? counts[k] : damaged[k]) = static_cast<int>(at);
    }
    // Only a setting whose value is not the file's is written, in the place
    // of the line that counts: every other line stays as it is. A damaged
    // line of the game's own name gives its place to the game's.
    const bool windows_file =
        !lines.empty() && lines[0].ended && !lines[0].text.empty() && lines[0].text.back() == '\r';
    std::vector<bool> dropped(lines.size(), false);
    for (int k = 0; k < own_count; k++) {
        const std::string wanted = own_line(k, settings);
        const bool same = wanted == own_line(k, now);
        const int place = counts[k] >= 0 ? counts[k] : damaged[k];
        if (wanted.empty()) {
            // Nothing to say: no line of the name may say something.
            for (size_t at = 0; !same && at < lines.size(); at++)
                if (understood[at] && own_index(key_of(content_of(lines, at))) == k)
                    dropped[at] = true;
        } else if (place >= 0 && !(same && counts[k] >= 0)) {
            std::string &text = lines[static_cast<size_t>(place)].text;
            text = mark_of(lines, static_cast<size_t>(place)) + wanted +
                   (!text.empty() && text.back() == '\r' ? "\r" : "");
        } else if (place < 0 && !same) {
            if (!lines.empty() && !lines.back().ended) {
                lines.back().ended = true;  // the file's last line had no end
                if (windows_file)
                    lines.back().text += '\r';
            }
            lines.push_back({wanted + (windows_file ? "\r" : ""), true});
        }
    }
    std::string text;
    for (size_t at = 0; at < lines.size(); at++)
        if (at >= dropped.size() || !dropped[at])
            text += lines[at].text + (lines[at].ended ? "\n" : "");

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
