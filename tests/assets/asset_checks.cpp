// Checks the generated pictures and the generator by what the game needs of them.
#include "check_paths.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

CheckPaths paths;

// A file that cannot be opened gives an empty vector, not an error, so a caller can tell only by
// the size.
std::vector<std::uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

int run_command(const std::string &command)
{
    // system() gives a wait status, not an exit code: the code has to be unpacked with
    // WEXITSTATUS, and a shell ended by a signal has none.
    int status = std::system(command.c_str());
    return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

namespace {

// Leaves value alone unless arg starts with the whole prefix: "--run-dir=/x" with the name run-dir
// drops ten characters and stores "/x".
bool take_option(const std::string &arg, const char *name, std::string &value)
{
    std::string prefix = std::string("--") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = arg.substr(prefix.size());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so what is left must be one of
    // the three options.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!take_option(a, "run-dir", paths.run_dir) &&
            !take_option(a, "generator", paths.generator) &&
            !take_option(a, "patch-script", paths.patch_script)) {
            std::fprintf(stderr, "asset_checks: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    // An option given with nothing after the = counts as absent here.
    if (paths.run_dir.empty() || paths.generator.empty() || paths.patch_script.empty()) {
        std::fprintf(stderr,
                     "usage: asset_checks --run-dir=DIR --generator=EXE --patch-script=SH\n");
        return 2;
    }
    // The game loads its pictures into a 16-bit screen; no display is needed for that.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "asset_checks: cannot start Allegro\n");
        return 1;
    }
    // Has to come before a picture is loaded, because Allegro converts to the depth set at that
    // moment.
    set_color_depth(16);
    return RUN_ALL_TESTS();
}
