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

const char *const every_option[] = {"--fullscreen", "--window", "--scale N", "--no-music",
                                    "--verbose", "--help", "--version"};

TEST(Usage, TerminalLinesUpTheOptionsInColumns)
{
    const std::string text = usage_text(UsageLayout::Terminal);
    for (const char *option : every_option) {
        const size_t at = text.find(std::string("\n  ") + option);
        ASSERT_NE(at, std::string::npos) << option;
        // Each description starts in the same column.
        const size_t line_end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, line_end - at - 1);
        EXPECT_EQ(line.find_first_not_of(' ', 2 + std::string(option).size()), 17u) << line;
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
        std::vector<char *> argv = {const_cast<char *>("bolvex")};
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        Options options;
        std::string problem;
        EXPECT_EQ(read_options(static_cast<int>(argv.size()), argv.data(), options, problem),
                  c.verdict)
            << c.args.size() << " arguments";
        if (c.verdict == OptionsVerdict::Play) {
            EXPECT_EQ(options.scale, c.scale);
            EXPECT_EQ(options.no_music, c.no_music);
        } else if (c.verdict == OptionsVerdict::Misuse) {
            EXPECT_FALSE(problem.empty());
        }
    }
}

}  // namespace
