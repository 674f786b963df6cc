/*
 * Runs the asset generator and the patch-set script as real shell commands in throwaway folders,
 * then judges them by exit status, messages and the files they leave. Each test owns a TempDir,
 * builds quoted command lines from it and the shared paths, and reads the results back with the
 * small helpers here. The shared paths must be filled in before the tests run.
 */
#include "check_paths.h"

#include "present/asset_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::set<std::string> game_files(std::begin(asset_files), std::end(asset_files));

// A fresh folder under /tmp, removed again when the test ends.
struct TempDir {
    fs::path path;
    // path stays empty when no folder could be made, so each test asserts on it before using it.
    TempDir()
    {
        char name[] = "/tmp/bolvex_asset_checks_XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the array must be writable.
        if (mkdtemp(name))
            path = name;
    }
    ~TempDir()
    {
        // With an error_code, remove_all reports file system errors there instead of throwing,
        // which matters in a destructor.
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
};

// Keeps the shell from splitting a path at spaces or expanding a $ in it.
std::string shell_quoted(const fs::path &p)
{
    return "'" + p.string() + "'";
}

std::set<std::string> files_under(const fs::path &root)
{
    std::set<std::string> out;
    // Names are stored relative to root with forward slashes, so the set compares directly with
    // game_files.
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out.insert(fs::relative(e.path(), root).generic_string());
    return out;
}

std::string read_text(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Generator, WritesExactlyTheGameFilesTheSameEveryRun)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // b lies two levels down and is passed with a trailing slash, so the generator must create
    // missing parents and accept both spellings.
    const fs::path a = tmp.path / "a", b = tmp.path / "b" / "nested";
    ASSERT_EQ(run_command(shell_quoted(paths.generator) + " " + shell_quoted(a)), 0);
    ASSERT_EQ(run_command(shell_quoted(paths.generator) + " " + shell_quoted(b) + "/"), 0);
    // Comparing whole sets makes a missing file and an extra one both fail.
    EXPECT_EQ(files_under(a), game_files);
    for (const std::string &f : game_files)
        EXPECT_TRUE(read_bytes((a / f).string()) == read_bytes((b / f).string()))
            << f << " differs between runs";
}

TEST(Generator, FailsWithAMessageWhenItCannotWrite)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    // No folder can be made below a regular file, whatever the user's rights, so this case fails
    // for root too.
    std::ofstream(tmp.path / "blocker") << "a file where a folder should go";
    const fs::path err = tmp.path / "stderr.txt";
    int status =
        run_command(shell_quoted(paths.generator) + " " +
                    shell_quoted(tmp.path / "blocker" / "out") + " 2>" + shell_quoted(err));
    EXPECT_NE(status, 0);
    EXPECT_FALSE(read_text(err).empty()) << "no message on stderr";
}

TEST(PatchSet, PointsAllegrosSynthAtFreepats)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const fs::path out = tmp.path / "run";
    for (int i = 0; i < 2; ++i)  // a second run must work on the first one's output
        ASSERT_EQ(run_command("bash " + shell_quoted(paths.patch_script) + " " + shell_quoted(out)),
                  0)
            << "run " << i + 1;

    const std::string cfg = read_text(out / "allegro.cfg");
    // The config must hold the absolute path with links resolved; canonical needs the folder to
    // exist, which the runs above ensure.
    const fs::path patches = fs::canonical(out) / "pats" / "default.cfg";
    EXPECT_NE(cfg.find("[sound]"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("midi_card = DIGI"), std::string::npos) << cfg;
    // The newline pins the end of the value, so a longer path does not match.
    EXPECT_NE(cfg.find("patches = " + patches.string() + "\n"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("digi_card"), std::string::npos)
        << "the player's own sound device must stay selectable";

    // Allegro counts melodic programs from 1 and wants drums as multipatch 129.
    std::ifstream in(patches);
    std::string line;
    int patch_lines = 0;
    bool drums = false, piano_is_one = false, licence_named = false;
    while (std::getline(in, line)) {
        // Allegro skips comment lines; the heading ones carry freepats' licence.
        if (line.rfind('#', 0) == 0) {
            licence_named |= line.find("GNU General Public License") != std::string::npos;
            continue;
        }
        // A line holds a number and a patch file, or a number and begin_multipatch; end_multipatch
        // is the first word of its line and so lands in number.
        std::istringstream words(line);
        std::string number, file;
        words >> number >> file;
        if (file == "begin_multipatch") {
            drums = number == "129";
            continue;
        }
        if (number == "end_multipatch" || number.empty())
            continue;
        ++patch_lines;
        piano_is_one |= number == "1" && file == "Tone_000/000_Acoustic_Grand_Piano.pat";
        // exists follows symbolic links, so a dangling one fails.
        EXPECT_TRUE(fs::exists(out / "pats" / file))
            << file << " is not reachable from the patch set";
    }
    EXPECT_TRUE(licence_named) << "the converted freepats file does not carry its licence";
    EXPECT_TRUE(drums) << "no drum multipatch 129";
    EXPECT_TRUE(piano_is_one) << "program numbers are not counted from 1";
    EXPECT_GT(patch_lines, 100);
}

}  // namespace
