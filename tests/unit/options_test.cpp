// The command line and the usage text in both its layouts.
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// read_options on a command line of these arguments after the program's name.
OptionsVerdict read_args(const std::vector<const char *> &args, Options &options,
                         std::string &problem)
{
    std::vector<char *> argv = {const_cast<char *>("bolvex")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    return read_options(static_cast<int>(argv.size()), argv.data(), options, problem);
}

const char *const every_option[] = {"--fullscreen", "--window",          "--scale N",
                                    "--no-music",   "--verbose",         "--host [PORT]",
                                    "--join HOST[:PORT]", "--step-log FILE", "--no-open-port",
                                    "--help", "--version"};

TEST(Usage, TerminalLinesUpTheOptionsInColumns)
{
    const std::string text = usage_text(UsageLayout::Terminal);
    size_t column = 0;
    for (const char *option : every_option) {
        const size_t at = text.find(std::string("\n  ") + option);
        ASSERT_NE(at, std::string::npos) << option;
        // Each description starts in the same column.
        const size_t line_end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, line_end - at - 1);
        const size_t starts = line.find_first_not_of(' ', 2 + std::string(option).size());
        EXPECT_GT(starts, 2 + std::string(option).size()) << line;
        if (column == 0)
            column = starts;
        EXPECT_EQ(starts, column) << line;
    }
}

TEST(Usage, MessageBoxHasShortPlainLines)
{
    // A proportional font and a box that wraps long lines: nothing lined up
    // by spaces, no line long enough to wrap on an 800x600 screen.
    const std::string text = usage_text(UsageLayout::Box);
    for (const std::string &line : lines_of(text)) {
        EXPECT_EQ(line.find("  "), std::string::npos) << "spaces lining up: '" << line << "'";
        EXPECT_NE(line.front() == ' ', true) << "an indented line: '" << line << "'";
        EXPECT_LE(line.size(), 60u) << "a line a message box would wrap: '" << line << "'";
    }
    for (const char *option : every_option)
        EXPECT_NE(text.find(std::string("\n") + option + ": "), std::string::npos) << option;
    for (const char *key : {"F11 or Alt+Enter:", "M:", "P:", "settings.cfg"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST(Options, ReadAsThePlayerMeantThem)
{
    struct Case {
        std::vector<const char *> args;
        OptionsVerdict verdict;
        int scale;
        bool no_music;
    };
    const Case cases[] = {
        {{}, OptionsVerdict::Play, 0, false},
        {{"--scale", "3", "--no-music"}, OptionsVerdict::Play, 3, true},
        {{"--scale", "9"}, OptionsVerdict::Misuse, 0, false},
        {{"--scale"}, OptionsVerdict::Misuse, 0, false},
        {{"--window", "--help"}, OptionsVerdict::Help, 0, false},
        {{"--nonsense"}, OptionsVerdict::Misuse, 0, false},
    };
    for (const Case &c : cases) {
        Options options;
        std::string problem;
        EXPECT_EQ(read_args(c.args, options, problem), c.verdict) << c.args.size() << " arguments";
        if (c.verdict == OptionsVerdict::Play) {
            EXPECT_EQ(options.scale, c.scale);
            EXPECT_EQ(options.no_music, c.no_music);
        } else if (c.verdict == OptionsVerdict::Misuse) {
            EXPECT_FALSE(problem.empty());
        }
    }
}

TEST(Options, NetworkOptionsTakeOnlyWhatTheyCanUse)
{
    struct Case {
        std::vector<const char *> args;
        OptionsVerdict verdict;
        NetRole role;
        const char *host;
        int port;
    };
    const Case cases[] = {
        {{"--host"}, OptionsVerdict::Play, NetRole::Host, "", 0},
        {{"--host", "7100"}, OptionsVerdict::Play, NetRole::Host, "", 7100},
        {{"--host", "--no-music"}, OptionsVerdict::Play, NetRole::Host, "", 0},
        {{"--host", "70000"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--host", "0"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--host", "12ab"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--join", "192.168.1.20"}, OptionsVerdict::Play, NetRole::Guest, "192.168.1.20", 0},
        {{"--join", "table-pc.local:7100"}, OptionsVerdict::Play, NetRole::Guest, "table-pc.local",
         7100},
        {{"--join"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--join", ":7100"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--join", "host:"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--join", "a b"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--join", "%s%n"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--join", "../../x"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--step-log"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
    };
    for (const Case &c : cases) {
        Options options;
        std::string problem;
        const std::string said = c.args.empty() ? "" : c.args.back();
        ASSERT_EQ(read_args(c.args, options, problem), c.verdict) << said;
        if (c.verdict == OptionsVerdict::Play) {
            EXPECT_EQ(options.net_role, c.role) << said;
            EXPECT_EQ(options.net_host, c.host) << said;
            EXPECT_EQ(options.net_port, c.port) << said;
        } else {
            EXPECT_FALSE(problem.empty()) << said;
        }
    }
}

TEST(Options, NoOpenPortTurnsThePortMappingOffForTheRun)
{
    for (const std::vector<const char *> &args :
         {std::vector<const char *>{"--no-open-port", "--host"},
          std::vector<const char *>{"--host", "--no-open-port"},
          std::vector<const char *>{"--host", "7100", "--no-open-port"}}) {
        Options options;
        std::string problem;
        ASSERT_EQ(read_args(args, options, problem), OptionsVerdict::Play) << problem;
        EXPECT_TRUE(options.no_open_port);
        EXPECT_EQ(options.net_role, NetRole::Host);
    }
    Options plain;
    std::string problem;
    ASSERT_EQ(read_args({"--host"}, plain, problem), OptionsVerdict::Play);
    EXPECT_FALSE(plain.no_open_port);
}

}  // namespace
