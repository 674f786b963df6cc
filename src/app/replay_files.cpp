#include "app/replay_files.h"

#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const replay_ending = ".bvr";
const char *const mode_words[3] = {"one-player", "two-players", "no-players"};
bool save_failure_told = false;

void tell_save_failure(const std::string &why)
{
    if (save_failure_told)
        return;
    save_failure_told = true;
    std::fprintf(stderr, "bolvex: the replay cannot be saved: %s\n", why.c_str());
    std::fflush(stderr);
}

// Names of the game's own replays: "YYYY-MM-DD_HH-MM-SS-NN_MODE.bvr", which
// sort as they were played (within a second, by NN).
bool is_replay_name(const std::string &name)
{
    const size_t ending = std::strlen(replay_ending);
    return name.size() > 20 + ending &&
           name.compare(name.size() - ending, ending, replay_ending) == 0 && name[4] == '-' &&
           name[10] == '_';
}

std::string time_stamp()
{
    const std::time_t now = std::time(nullptr);
    char text[32] = "0000-00-00_00-00-00";
    if (const std::tm *local = std::localtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", local);
    return text;
}

bool write_file(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    std::FILE *f = std::fopen(path.string().c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

void remove_the_oldest(const fs::path &folder)
{
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (is_replay_name(name) && it->is_regular_file(error))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i + replays_kept < names.size(); i++)
        fs::remove(folder / names[i], error);
}

}  // namespace

std::string replays_folder()
{
    const std::string settings = settings_path();
    const size_t slash = settings.find_last_of("/\\");
    if (slash == std::string::npos)
        return std::string();
    return settings.substr(0, slash + 1) + "replays";
}

void save_replay(const Replay &replay)
{
    const std::string where = replays_folder();
    if (where.empty()) {
        tell_save_failure("there is no folder for the settings");
        return;
    }
    const fs::path folder(where);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) {
        tell_save_failure(where + " cannot be made");
        return;
    }
    const std::string stamp = time_stamp();
    fs::path path;
    for (int n = 1; n < 100; n++) {
        char count[8];
        std::snprintf(count, sizeof count, "-%02d_", n);
        const std::string name = stamp + count + mode_words[replay.mode] + replay_ending;
        path = folder / name;
        if (!fs::exists(path, error))
            break;
    }
    if (!write_file(path, replay_bytes(replay))) {
        tell_save_failure(path.string() + ": " + std::strerror(errno));
        fs::remove(path, error);
        return;
    }
    remove_the_oldest(folder);
}

bool load_replay(const std::string &path, Replay &replay, std::string &problem)
{
    std::error_code error;
    if (!fs::is_regular_file(fs::path(path), error)) {
        problem = fs::exists(fs::path(path), error) ? "it is not a file" : "there is no such file";
        return false;
    }
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = std::string("it cannot be read: ") + std::strerror(errno);
        return false;
    }
    // Read no more than the largest replay and one byte: a larger file is none.
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > largest_replay_file)
            break;
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        problem = "it cannot be read";
        return false;
    }
    if (bytes.size() > largest_replay_file) {
        problem = "it is larger than any replay";
        return false;
    }
    return read_replay(bytes.data(), bytes.size(), replay, problem);
}
