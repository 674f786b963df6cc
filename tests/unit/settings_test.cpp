// The settings file: what a good one says, what a damaged one costs (the
// defaults, a line saying why, never a crash or a hang), and how it is written.
#include "core/settings.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void remove_all(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

class SettingsFile : public testing::Test {
  protected:
    void SetUp() override
    {
        char name[] = "/tmp/bolvex_settings_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        path = folder + "/bolvex/settings.cfg";
        mkdir((folder + "/bolvex").c_str(), 0700);
    }
    void TearDown() override { remove_all(folder); }

    void write(const std::string &text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string folder, path;
};

TEST_F(SettingsFile, AMissingFileMeansTheDefaultsWithoutAWord)
{
    std::string problem = "not cleared";
    Settings s = read_settings(path, problem);
    EXPECT_TRUE(s.music);
    EXPECT_EQ(s.display, DisplayWish::Unsaid);
    EXPECT_EQ(problem, "");
}

TEST_F(SettingsFile, KnownKeysWithValidValuesAreTaken)
{
    write("# written by hand\n\n  music = off \r\ndisplay=fullscreen\n");
    std::string problem;
    Settings s = read_settings(path, problem);
    EXPECT_FALSE(s.music);
    EXPECT_EQ(s.display, DisplayWish::Fullscreen);
    EXPECT_EQ(problem, "");
}

TEST_F(SettingsFile, WhatIsWrittenIsReadBackAndNoTemporaryFileStays)
{
    remove_all(folder + "/bolvex");  // the folder is made too
    std::string problem;
    for (const Settings &wanted :
         {Settings{false, DisplayWish::Window, {}, "", true, ""},
          Settings{true, DisplayWish::Fullscreen, {}, "table-pc:7100", false, "meet.example.org"},
          Settings{false, DisplayWish::Unsaid, {}, "192.168.1.20", true, "203.0.113.5:6300"}}) {
        ASSERT_TRUE(write_settings(path, wanted, problem)) << problem;
        Settings got = read_settings(path, problem);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(got.music, wanted.music);
        EXPECT_EQ(got.display, wanted.display);
        EXPECT_EQ(got.join, wanted.join);
        EXPECT_EQ(got.open_port, wanted.open_port);
        EXPECT_EQ(got.meet_server, wanted.meet_server);
    }
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
}

TEST_F(SettingsFile, AHostToJoinIsTakenOnlyAsAHostAndAPort)
{
    struct Case {
        const char *line;
        const char *join;
    };
    const Case cases[] = {{"join = table-pc", "table-pc"},
                          {"join = 10.0.0.7:7100", "10.0.0.7:7100"},
                          {"join = a b", ""},
                          {"join = host:99999", ""},
                          {"join = ../../etc/passwd", ""},
                          {"join = %s%s%n", ""},
                          {"join =", ""}};
    for (const Case &c : cases) {
        write(std::string(c.line) + "\n");
        std::string problem;
        EXPECT_EQ(read_settings(path, problem).join, c.join) << c.line;
        EXPECT_EQ(problem.empty(), *c.join != '\0') << c.line;
    }
}

TEST_F(SettingsFile, AChangeInTheGameRewritesOnlyItsOwnLine)
{
    // A file the player wrote by hand: comments, bindings, a line the game
    // does not understand, and the music off.
    write("# mine\nkey_right_paddle_up = Z\npad_choose = 1\nmusic = off\nvolume = 11\n"
          "display = fullscreen\n");
    std::string problem;
    Settings s = read_settings(path, problem);
    ASSERT_EQ(s.bindings.size(), 2u);
    EXPECT_EQ(s.bindings[0].name, "key_right_paddle_up");
    EXPECT_EQ(s.bindings[0].value, "Z");
    EXPECT_EQ(s.bindings[1].name, "pad_choose");
    EXPECT_NE(problem, "") << "the volume line is not understood";

    s.music = true;  // M
    ASSERT_TRUE(write_settings(path, s, problem)) << problem;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "# mine\nkey_right_paddle_up = Z\npad_choose = 1\nmusic = on\n"
                    "display = fullscreen\n");
    Settings again = read_settings(path, problem);
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(again.music);
    EXPECT_EQ(again.bindings.size(), 2u);
}

TEST_F(SettingsFile, OpenPortIsReadInTheFilesOnOffWordsAndKeptByTheWriter)
{
    struct Case {
        const char *file;
        bool open_port;  // as read
        bool understood;
        bool set_to;       // then changed in the game (or not), with an M press
        const char *after;  // the file written
    };
    const Case cases[] = {
        {"", true, true, true, "music = off\n"},
        {"open_port = off\n", false, true, false, "open_port = off\nmusic = off\n"},
        {"open_port = on\n", true, true, true, "open_port = on\nmusic = off\n"},
        {"open_port=off\nmusic = on\n", false, true, true, "open_port = on\nmusic = off\n"},
        {"music = on\n", true, true, false, "music = off\nopen_port = off\n"},
        // A line of its key it could not read gives its place to the game's.
        {"open_port = no\n", true, false, true, "open_port = on\nmusic = off\n"},
        {"open_port = %s\n", true, false, false, "open_port = off\nmusic = off\n"},
    };
    for (const Case &c : cases) {
        write(c.file);
        std::string problem;
        Settings s = read_settings(path, problem);
        EXPECT_EQ(s.open_port, c.open_port) << c.file;
        EXPECT_EQ(problem.empty(), c.understood) << c.file;
        s.open_port = c.set_to;
        s.music = false;
        ASSERT_TRUE(write_settings(path, s, problem)) << problem;
        std::ifstream in(path);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                  c.after)
            << c.file;
        EXPECT_EQ(read_settings(path, problem).open_port, c.set_to) << c.file;
    }
}

struct DamagedCase {
    const char *name;
    void (*make)(const std::string &path);
};

void PrintTo(const DamagedCase &c, std::ostream *os)
{
    *os << c.name;
}

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class DamagedSettings : public SettingsFile, public testing::WithParamInterface<DamagedCase> {};

// Each starts the game with the defaults, says why, and can be written over
// with a clean file at the next change.
TEST_P(DamagedSettings, GiveTheDefaultsAndAReasonAndAreWrittenOverCleanly)
{
    GetParam().make(path);
    std::string problem;
    Settings s = read_settings(path, problem);
    EXPECT_TRUE(s.music);
    EXPECT_EQ(s.display, DisplayWish::Unsaid);
    EXPECT_NE(problem, "") << "the player is told";
    EXPECT_EQ(problem.find('\n'), std::string::npos) << "in one line";

    std::string written;
    if (write_settings(path, Settings{false, DisplayWish::Window, {}, "", true, ""}, written)) {
        Settings again = read_settings(path, problem);
        EXPECT_EQ(problem, "");
        EXPECT_FALSE(again.music);
    } else {
        // A folder in the file's place stays: the game says so and plays on.
        EXPECT_STREQ(GetParam().name, "folder");
        EXPECT_NE(written, "");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSettings,
    testing::Values(
        DamagedCase{"empty_value", [](const std::string &p) { write_text(p, "music =\n"); }},
        DamagedCase{"binary", [](const std::string &p) {
            write_text(p, std::string("\x7f" "ELF\x02\x01\x01\0\0\0 music = off", 20)); }},
        DamagedCase{"truncated", [](const std::string &p) { write_text(p, "music = of"); }},
        DamagedCase{"wrong_values", [](const std::string &p) {
            write_text(p, "music = loud\ndisplay = huge\nvolume = 11\n"); }},
        DamagedCase{"huge", [](const std::string &p) {
            write_text(p, std::string(10 * 1024 * 1024, 'x') + "\nmusic = off\n"); }},
        DamagedCase{"folder", [](const std::string &p) { mkdir(p.c_str(), 0700); }},
        DamagedCase{"fifo", [](const std::string &p) { mkfifo(p.c_str(), 0600); }}),
    [](const testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });
// clang-format on

TEST_F(SettingsFile, AnUnreadableFileGivesTheDefaults)
{
    write("music = off\n");
    chmod(path.c_str(), 0);
    // Root reads any file: the reading is done by a child that gives up root.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string problem;
        Settings s = read_settings(path, problem);
        _exit(s.music && !problem.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not give up root";
}

TEST_F(SettingsFile, AFolderThatCannotBeMadeIsReportedNotFatal)
{
    // A plain file where the settings folder should be: nobody can make it.
    std::string blocked = folder + "/blocked";
    write_text(blocked, "not a folder");
    std::string problem;
    EXPECT_FALSE(write_settings(blocked + "/bolvex/settings.cfg", Settings{}, problem));
    EXPECT_NE(problem, "");
}

TEST(SettingsPath, FollowsXdgConfigHomeThenHome)
{
    const char *old_config = std::getenv("XDG_CONFIG_HOME");
    const char *old_home = std::getenv("HOME");
    std::string saved_config = old_config ? old_config : "", saved_home = old_home ? old_home : "";

    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(settings_path(), "/tmp/cfg/bolvex/settings.cfg");
    setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(settings_path(), "/home/player/.config/bolvex/settings.cfg");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_path(), "/home/player/.config/bolvex/settings.cfg");
    unsetenv("HOME");
    EXPECT_EQ(settings_path(), "");

    if (old_config)
        setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    if (old_home)
        setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
