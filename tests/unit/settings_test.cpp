// The settings file: what a good one says, what a damaged one costs (the
// defaults, a line saying why, never a crash or a hang), and how it is written.
#include "core/settings.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The error_code form reports a failure there instead of throwing, so clearing up cannot end a
// test early.
void remove_all(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

class SettingsFile : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp puts the real name over the six X's, so this has to be a writable array.
        char name[] = "/tmp/bolvex_settings_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        path = folder + "/bolvex/settings.cfg";
        mkdir((folder + "/bolvex").c_str(), 0700);
    }
    void TearDown() override { remove_all(folder); }

    void write(const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

    std::string file_text()
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string folder, path;
};

TEST_F(SettingsFile, AMissingFileMeansTheDefaultsWithoutAWord)
{
    // Starts non-empty to prove that a read clears what an earlier call left.
    std::string problem = "not cleared";
    Settings s = read_settings(path, problem);
    EXPECT_TRUE(s.music);
    EXPECT_EQ(s.display, DisplayWish::Unsaid);
    EXPECT_EQ(problem, "");
}

TEST_F(SettingsFile, KnownKeysWithValidValuesAreTaken)
{
    // Covers a comment, an empty line, leading spaces, a space and a carriage return after the
    // value, and no spaces around the equals sign.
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
    for (const Settings &wanted : {Settings{false, DisplayWish::Window, {}, "", true, "", true, ""},
                                   Settings{true,
                                            DisplayWish::Fullscreen,
                                            {},
                                            "table-pc:7100",
                                            false,
                                            "meet.example.org",
                                            false,
                                            "router.example.org:6881"},
                                   Settings{false,
                                            DisplayWish::Unsaid,
                                            {},
                                            "192.168.1.20",
                                            true,
                                            "203.0.113.5:6300",
                                            true,
                                            "198.19.0.10:6881, node.example.net:6881"}}) {
        ASSERT_TRUE(write_settings(path, wanted, problem)) << problem;
        Settings got = read_settings(path, problem);
        EXPECT_EQ(problem, "");
        EXPECT_EQ(got.music, wanted.music);
        EXPECT_EQ(got.display, wanted.display);
        EXPECT_EQ(got.join, wanted.join);
        EXPECT_EQ(got.open_port, wanted.open_port);
        EXPECT_EQ(got.meet_server, wanted.meet_server);
        EXPECT_EQ(got.dht, wanted.dht);
        EXPECT_EQ(got.dht_bootstrap, wanted.dht_bootstrap);
    }
    EXPECT_NE(access((path + ".new").c_str(), F_OK), 0);
}

TEST_F(SettingsFile, AHostToJoinIsTakenOnlyAsAHostAndAPort)
{
    struct Case {
        const char *line;
        const char *join;
    };
    // 99999 is above 65535, the highest port. Each refused line leaves join empty.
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
        // A complaint must come exactly when no host is taken: "table-pc" gives none, while "join
        // =" gives one.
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
    const std::string volume =
        "it holds 1 line the game does not understand: line 5 \"volume = 11\"";
    EXPECT_EQ(problem, volume);

    s.music = true;  // M
    ASSERT_TRUE(write_settings(path, s, problem)) << problem;
    EXPECT_EQ(file_text(), "# mine\nkey_right_paddle_up = Z\npad_choose = 1\nmusic = on\n"
                           "volume = 11\ndisplay = fullscreen\n");
    Settings again = read_settings(path, problem);
    EXPECT_EQ(problem, volume) << "the line is kept, and still named";
    EXPECT_TRUE(again.music);
    EXPECT_EQ(again.bindings.size(), 2u);
}

// The warning names each line it does not understand, by its number and its
// text: a few of them, each cut short, and none of the file's bytes that
// could steer a terminal.
TEST_F(SettingsFile, TheWarningNamesEachLineItDoesNotUnderstand)
{
    struct Case {
        std::string file;
        std::string problem;
    };
    const std::string said = "it holds 1 line the game does not understand: ";
    const Case cases[] = {
        {"# mine\nthis line is nonsense\nKey_Music = m\nkey_pause = NOSUCHKEY\nmusic = on\n",
         said + "line 2 \"this line is nonsense\""},
        {"music = on\r\n  volume = 11 \r\n", said + "line 2 \"volume = 11\""},
        {"music = loud", said + "line 1 \"music = loud\""},
        {"\n\n#\n" + std::string(3000, 'x') + "\n",
         said + "line 4 \"" + std::string(40, 'x') + "...\""},
        {"bell\a = \x1b]0;owned\x07\x1b[2J\n", said + "line 1 \"bell? = ?]0;owned??[2J\""},
        {"key_music = M\x1b[2J\n", said + "line 1 \"key_music = M?[2J\""},
        {"key_music = M\xc2\x9b"
         "2J\n",
         said + "line 1 \"key_music = M?"
                "?2J\""},
        // Letters of other alphabets are shown; broken bytes and C1 controls are not.
        {"musique = activ\xc3\xa9"
         "e \xe2\x99\xaa\n",
         said + "line 1 \"musique = activ\xc3\xa9"
                "e \xe2\x99\xaa\""},
        {"a = \xff\xc3 \xf8\x88\x80\x80\x80 \xe0\x80\xaf\n", said + "line 1 \"a = ?? ????? ???\""},
        {"one\ntwo\nmusic = on\nthree\nfour\nfive\nsix\nseven\n",
         "it holds 7 lines the game does not understand: line 1 \"one\", line 2 \"two\", "
         "line 4 \"three\", line 5 \"four\", line 6 \"five\" and 2 more"},
    };
    for (const Case &c : cases) {
        write(c.file);
        std::string problem;
        Settings s = read_settings(path, problem);
        EXPECT_EQ(problem, c.problem) << c.file;
        for (const BindingLine &b : s.bindings)
            EXPECT_EQ(b.value.find('\x1b'), std::string::npos) << "no such key reaches the keys";
    }
    // A name in any case is the name: "Key_Music" binds the music's key.
    write(cases[0].file);
    std::string problem;
    const Settings s = read_settings(path, problem);
    ASSERT_EQ(s.bindings.size(), 2u);
    EXPECT_EQ(s.bindings[0].name + " = " + s.bindings[0].value, "key_music = m");
    EXPECT_EQ(s.bindings[1].name + " = " + s.bindings[1].value, "key_pause = NOSUCHKEY");
}

// Files as players leave them, each changed by M and, from the same file, by
// F11 (what the game does with them: the music or the display turned round
// and written), and compared byte for byte.
TEST_F(SettingsFile, EveryLineTheGameDoesNotChangeStaysByteForByte)
{
    struct Case {
        const char *name;
        std::string file;  // none: "-"
        std::string after_m;
        std::string after_f11;
    };
    const std::string header = "# Bolvex settings, written by the game.\n";
    const std::string keys = "# my keys\nthis line is nonsense\nKey_Music = m\n"
                             "key_pause = NOSUCHKEY\nkey_menu_down = UP\n";
    const Case cases[] = {
        {"a hand-written file", keys + "music = on\n", keys + "music = off\n",
         keys + "music = on\ndisplay = fullscreen\n"},
        {"Windows lines, no last newline", "# mine\r\nMusic = off\r\nvolume = 11",
         "# mine\r\nmusic = on\r\nvolume = 11",
         "# mine\r\nMusic = off\r\nvolume = 11\r\ndisplay = fullscreen\r\n"},
        {"a byte order mark", "\xef\xbb\xbfmusic = on\r\n", "\xef\xbb\xbfmusic = off\r\n",
         "\xef\xbb\xbfmusic = on\r\ndisplay = fullscreen\r\n"},
        {"no last newline", "music = on", "music = off", "music = on\ndisplay = fullscreen\n"},
        {"names in any case", "MUSIC=off\n  Display = window  \nKEY_PAUSE = p\n",
         "music = on\n  Display = window  \nKEY_PAUSE = p\n",
         "MUSIC=off\ndisplay = fullscreen\nKEY_PAUSE = p\n"},
        // The last line of a name is the one read, and the one changed.
        {"one name twice", "music = off\nmusic = loud\nmusic = on\n\n",
         "music = off\nmusic = loud\nmusic = off\n\n",
         "music = off\nmusic = loud\nmusic = on\n\ndisplay = fullscreen\n"},
        {"a damaged line of the game's", "\t\nmusic = loud\n", "\t\nmusic = off\n",
         "\t\nmusic = on\ndisplay = fullscreen\n"},
        {"blank lines and a join", "\n \njoin = table-pc:7100\n\n",
         "\n \njoin = table-pc:7100\n\nmusic = off\n",
         "\n \njoin = table-pc:7100\n\ndisplay = fullscreen\n"},
        {"empty", "", "music = off\n", "display = fullscreen\n"},
        {"none", "-", header + "music = off\n", header + "display = fullscreen\n"},
        // No settings file at all: written anew, as before.
        {"a NUL byte", std::string("music = off\n\0\n", 14), header + "music = off\n",
         header + "display = fullscreen\n"},
        {"over 64 KB", "music = off\n# " + std::string(70000, 'x') + "\n", header + "music = off\n",
         header + "display = fullscreen\n"},
    };
    for (const Case &c : cases) {
        for (const bool f11 : {false, true}) {
            std::remove(path.c_str());
            if (c.file != "-")
                write(c.file);
            std::string problem;
            Settings s = read_settings(path, problem);
            if (f11)
                s.display = s.display == DisplayWish::Fullscreen ? DisplayWish::Window
                                                                 : DisplayWish::Fullscreen;
            else
                s.music = !s.music;
            ASSERT_TRUE(write_settings(path, s, problem)) << problem;
            EXPECT_EQ(file_text(), f11 ? c.after_f11 : c.after_m)
                << c.name << (f11 ? ", F11" : ", M");
            Settings again = read_settings(path, problem);
            EXPECT_EQ(again.music, s.music) << c.name;
            EXPECT_EQ(again.display, s.display) << c.name;
        }
    }
}

TEST_F(SettingsFile, OpenPortIsReadInTheFilesOnOffWordsAndKeptByTheWriter)
{
    struct Case {
        const char *file;
        bool open_port;  // as read
        bool understood;
        bool set_to;        // then changed in the game (or not), with an M press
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
        EXPECT_EQ(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            c.after)
            << c.file;
        EXPECT_EQ(read_settings(path, problem).open_port, c.set_to) << c.file;
    }
}

TEST_F(SettingsFile, LanIsThePlayersOwnLineReadAndKeptAsWritten)
{
    struct Case {
        const char *file;
        bool lan;  // as read
        bool understood;
        const char *added;  // the game's own line, in the file's line ends
    };
    const Case cases[] = {
        {"", true, true, "music = off\n"},
        {"lan = off\n", false, true, "music = off\n"},
        {"LAN=off \r\n", false, true, "music = off\r\n"},
        {"lan = on\n", true, true, "music = off\n"},
        {"lan = no\n", true, false, "music = off\n"},
    };
    for (const Case &c : cases) {
        write(c.file);
        std::string problem;
        Settings s = read_settings(path, problem);
        EXPECT_EQ(s.lan, c.lan) << c.file;
        EXPECT_EQ(problem.empty(), c.understood) << c.file;
        // The game never writes the line: the player's stays byte for byte.
        s.lan = !s.lan;
        s.music = false;
        ASSERT_TRUE(write_settings(path, s, problem)) << problem;
        std::ifstream in(path);
        EXPECT_EQ(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string(c.file) + c.added)
            << c.file;
    }
}

TEST_F(SettingsFile, TheDhtsLinesAreReadStrictlyAndKeptAsWrittenByTheWriter)
{
    struct Case {
        const char *file;
        bool dht;
        const char *bootstrap;
        bool understood;
    };
    const Case cases[] = {
        {"", true, "", true},
        {"dht = off\n", false, "", true},
        {"DHT=on\n", true, "", true},
        {"dht = maybe\n", true, "", false},
        {"dht_bootstrap = 198.19.0.10:6881 , n.example.org:6881\n", true,
         "198.19.0.10:6881 , n.example.org:6881", true},
        // Each needs its port; at most eight; names of letters, digits, dots
        // and dashes only.
        {"dht_bootstrap = n.example.org\n", true, "", false},
        {"dht_bootstrap = a:1,b:2,c:3,d:4,e:5,f:6,g:7,h:8,i:9\n", true, "", false},
        {"dht_bootstrap = a:1,,b:2\n", true, "", false},
        {"dht_bootstrap = bad_name:6881\n", true, "", false},
        {"dht = off\ndht_bootstrap = 10.0.0.1:6881\n", false, "10.0.0.1:6881", true},
    };
    for (const Case &c : cases) {
        write(c.file);
        std::string problem;
        Settings s = read_settings(path, problem);
        EXPECT_EQ(s.dht, c.dht) << c.file;
        EXPECT_EQ(s.dht_bootstrap, c.bootstrap) << c.file;
        EXPECT_EQ(problem.empty(), c.understood) << c.file;
        if (!c.understood)
            continue;
        // A change of something else keeps the lines as the player wrote them.
        s.music = false;
        ASSERT_TRUE(write_settings(path, s, problem)) << problem;
        std::ifstream in(path);
        EXPECT_EQ(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string(c.file) + "music = off\n")
            << c.file;
    }
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    if (from < text.size())
        lines.push_back(text.substr(from));
    return lines;
}

// Whether a line is one of the game's own names, in any case: these alone
// may change.
bool games_own(std::string line)
{
    if (line.compare(0, 3, "\xef\xbb\xbf") == 0)
        line.erase(0, 3);
    line.erase(0, line.find_first_not_of(" \t"));
    const size_t equals = line.find('=');
    std::string name = line.substr(0, equals == std::string::npos ? 0 : equals);
    name.erase(name.find_last_not_of(" \t") + 1);
    for (char &c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char *own :
         {"music", "display", "join", "open_port", "meet_server", "dht", "dht_bootstrap"})
        if (name == own)
            return true;
    return false;
}

// Hundreds of files mixed from lines players write, each changed as the
// game changes it: what was written is what is read; no line but one of the
// game's own names changes or moves, one line at most is added at the end
// (the last line given its end), and writing the same again changes nothing.
TEST_F(SettingsFile, MixedFilesKeepEveryLineButTheGamesOwn)
{
    // clang-format off
    const char *const pool[] = {
        "music = on", "music = off", "Music=off", "MUSIC = loud", "music =",
        "display = window", "Display = fullscreen", "display = huge", "join = a.b:7",
        "JOIN = x y", "open_port = off", "open_port = no", "meet_server = m.org", "# mine", "",
        "dht = off", "DHT=maybe", "dht_bootstrap = 198.19.0.10:6881, n.org:6881",
        "dht_bootstrap = n.org",
        "  \t", "nonsense", "key_music = M", "Key_Pause = P", "pad_choose = 1", "x\x1b[2J",
        "\xff\xfe", "\xef\xbb\xbfmusic = off", "\xef\xbb\xbf# mine"};
    // clang-format on
    std::mt19937 random(38);
    for (int round = 0; round < 500; round++) {
        const bool windows = random() % 2;
        std::string file;
        for (int count = random() % 8, i = 0; i < count; i++)
            file += std::string(pool[random() % (sizeof pool / sizeof pool[0])]) +
                    (i < count - 1 || random() % 2 ? (windows ? "\r\n" : "\n") : "");
        write(file);
        std::string problem;
        const Settings read = read_settings(path, problem);
        Settings s = read;
        switch (random() % 4) {
        case 0:
            s.music = !s.music;
            break;
        case 1:
            s.display = s.display == DisplayWish::Fullscreen ? DisplayWish::Window
                                                             : DisplayWish::Fullscreen;
            break;
        case 2:
            s.join = "table-pc:7100";
            break;
        default:
            s.open_port = !s.open_port;
        }
        ASSERT_TRUE(write_settings(path, s, problem)) << problem;
        const std::string written = file_text();
        const Settings again = read_settings(path, problem);
        ASSERT_TRUE(again.music == s.music && again.display == s.display && again.join == s.join &&
                    again.open_port == s.open_port && again.bindings.size() == read.bindings.size())
            << file << "\n---\n"
            << written;
        const std::vector<std::string> before = lines_of(file), after = lines_of(written);
        ASSERT_GE(after.size(), before.size()) << file << "\n---\n" << written;
        ASSERT_LE(after.size(), before.size() + 1) << file << "\n---\n" << written;
        for (size_t at = 0; at < before.size(); at++)
            if (!games_own(before[at]) && after[at] != before[at] &&
                !(at + 1 == before.size() && after[at] == before[at] + "\r"))
                FAIL() << "line " << at + 1 << " changed:\n" << file << "\n---\n" << written;
        ASSERT_TRUE(write_settings(path, again, problem)) << problem;
        ASSERT_EQ(file_text(), written) << "nothing to change, nothing changed";
    }
}

struct DamagedCase {
    const char *name;
    void (*make)(const std::string &path);
    const char *still = "";  // what the file written over still holds that is not understood
};

// GoogleTest finds this by the argument's type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const DamagedCase &c, std::ostream *os)
{
    *os << c.name;
}

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// SettingsFile is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DamagedSettings : public SettingsFile, public testing::WithParamInterface<DamagedCase> {};

// Each starts the game with the defaults, says why, and can be written over
// at the next change with a file the game reads, its own lines put right.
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
    if (write_settings(path, Settings{false, DisplayWish::Window, {}, "", true, "", true, ""},
                       written)) {
        Settings again = read_settings(path, problem);
        EXPECT_EQ(problem, GetParam().still);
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
            write_text(p, "music = loud\ndisplay = huge\nvolume = 11\n"); },
            "it holds 1 line the game does not understand: line 3 \"volume = 11\""},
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
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string problem;
        Settings s = read_settings(path, problem);
        // _exit keeps the child from running the rest of the test program. The file says off, so
        // music on can only be the default.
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
    // Making a folder beneath a plain file fails even for root, whom permission bits would not
    // stop.
    write_text(blocked, "not a folder");
    std::string problem;
    EXPECT_FALSE(write_settings(blocked + "/bolvex/settings.cfg", Settings{}, problem));
    EXPECT_NE(problem, "");
}

TEST(SettingsPath, FollowsXdgConfigHomeThenHome)
{
    const char *old_config = std::getenv("XDG_CONFIG_HOME");
    const char *old_home = std::getenv("HOME");
    // Copied because setenv and unsetenv may invalidate what getenv returned; the old pointers
    // then only tell whether a variable was set.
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

    // Both variables are unset by now, so one that was absent at the start needs no call.
    if (old_config)
        setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    if (old_home)
        setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
