/*
 * Appends integers to byte buffers in either byte order, and puts folders and finished buffers on
 * disk. The disk functions return false on failure and set error to the path and the reason; on
 * success they leave error alone.
 */
#include "out_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

void put_u16le(Bytes &out, unsigned v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put_u32le(Bytes &out, std::uint32_t v)
{
    put_u16le(out, v & 0xffff);
    put_u16le(out, v >> 16);
}

void put_u16be(Bytes &out, unsigned v)
{
    out.push_back((v >> 8) & 0xff);
    out.push_back(v & 0xff);
}

void put_u32be(Bytes &out, std::uint32_t v)
{
    put_u16be(out, v >> 16);
    put_u16be(out, v & 0xffff);
}

bool make_dirs(const std::string &path, std::string &error)
{
    // Walk the path so "out/a/b" works when "out" does not exist yet.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        // Only a slash or the end completes a prefix: "out/a/b" tries "out", "out/a" and
        // "out/a/b".
        if (i < path.size() && path[i] != '/')
            continue;
        std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            error = prefix + ": " + std::strerror(errno);
            return false;
        }
    }
    // EEXIST also comes up when a plain file has the name, so check what is there.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = path + ": not a folder";
        return false;
    }
    return true;
}

bool write_file(const std::string &path, const Bytes &data, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    int saved = errno;
    // Closes even after a failed write, and counts a failure to flush the last bytes.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        error = path + ": " + std::strerror(saved ? saved : errno);
    return ok;
}
