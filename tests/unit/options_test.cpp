// The command line and the usage text in both its layouts.
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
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
    // read_options takes its arguments as main does, so the program's name fills place 0 and the
    // real arguments start at 1. The casts drop const to fit that type.
    std::vector<char *> argv = {const_cast<char *>("bolvex")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a));
    return read_options(static_cast<int>(argv.size()), argv.data(), options, problem);
}

const char *const every_option[] = {"--fullscreen",
                                    "--window",
                                    "--scale N",
                                    "--no-music",
                                    "--verbose",
                                    "--host [PORT]",
                                    "--join HOST[:PORT]",
                                    "--step-log FILE",
                                    "--replay FILE",
                                    "--no-open-port",
                                    "--join CODE",
                                    "--meet HOST[:PORT]",
                                    "--no-lan",
                                    "--no-dht",
                                    "--dht-bootstrap LIST",
                                    "--help",
                                    "--version"};

TEST(Usage, TerminalLinesUpTheOptionsInColumns)
{
    const std::string text = usage_text(UsageLayout::Terminal);
    // 0 means no option has been measured yet. The first one sets the column and the rest must
    // match it; a real column is never 0, as each option line starts with two spaces.
    size_t column = 0;
    for (const char *option : every_option) {
        // The index found is that of the line break, so the line itself starts one later. Matching
        // the break and two spaces finds the option at the head of a line, not where another
        // description mentions it.
        const size_t at = text.find(std::string("\n  ") + option);
        ASSERT_NE(at, std::string::npos) << option;
        // Each description starts in the same column.
        const size_t line_end = text.find('\n', at + 1);
        const std::string line = text.substr(at + 1, line_end - at - 1);
        // The search starts right after the option. For --window, 8 characters, that is index 10,
        // so a description found there would touch the option and fail the next check.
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
    // In this layout an option starts its line, with a colon and a space after it, where the
    // terminal layout pads with spaces.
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
        // The scale and no_music columns count only when the verdict is Play; in the other rows
        // they are fillers. A scale of 0 means that none was given.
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
        const char *code = "";  // --join CODE, as on the wire
        const char *meet = "";
    };
    const Case cases[] = {
        // A code's form is a code, in either case; anything else is a host.
        {{"--join", "k7m-q2x"}, OptionsVerdict::Play, NetRole::Guest, "k7m-q2x", 0, "K7MQ2X"},
        {{"--join", "K7M-Q2X"}, OptionsVerdict::Play, NetRole::Guest, "K7M-Q2X", 0, "K7MQ2X"},
        {{"--join", "k7m-q2x."}, OptionsVerdict::Play, NetRole::Guest, "k7m-q2x.", 0, ""},
        {{"--join", "k7m-q2x:7100"}, OptionsVerdict::Play, NetRole::Guest, "k7m-q2x", 7100, ""},
        {{"--join", "k1m-q2x"}, OptionsVerdict::Play, NetRole::Guest, "k1m-q2x", 0, ""},
        {{"--meet", "meet.example.org", "--join", "ABC-DEF"}, OptionsVerdict::Play,
         NetRole::Guest, "ABC-DEF", 0, "ABCDEF", "meet.example.org"},
        {{"--meet", "10.0.0.9:6300", "--host"}, OptionsVerdict::Play, NetRole::Host, "", 0, "",
         "10.0.0.9:6300"},
        {{"--meet"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--meet", "a b"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
        {{"--meet", "host:0"}, OptionsVerdict::Misuse, NetRole::None, "", 0},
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
            EXPECT_EQ(options.net_code, c.code) << said;
            EXPECT_EQ(options.meet_server, c.meet) << said;
        } else {
            EXPECT_FALSE(problem.empty()) << said;
        }
    }
}

TEST(Options, ABadOptionIsRefusedWhereverItStands)
{
    // --help and --version count only when everything else is good, and
    // options that cannot go together are refused, naming both as said.
    struct Case {
        std::vector<const char *> args;
        OptionsVerdict verdict;
        const char *problem;  // what the line must name on a Misuse
    };
    const Case cases[] = {
        {{"--version", "--bogus"}, OptionsVerdict::Misuse, "unknown option: --bogus"},
        {{"--bogus", "--version"}, OptionsVerdict::Misuse, "unknown option: --bogus"},
        {{"--help", "--bogus"}, OptionsVerdict::Misuse, "unknown option: --bogus"},
        {{"--bogus", "--help"}, OptionsVerdict::Misuse, "unknown option: --bogus"},
        {{"--help", "--scale", "9"}, OptionsVerdict::Misuse, "--scale"},
        {{"--version", "--scale"}, OptionsVerdict::Misuse, "--scale"},
        {{"--version", "--join"}, OptionsVerdict::Misuse, "--join"},
        {{"--help", "--window"}, OptionsVerdict::Help, ""},
        {{"--version", "--no-music"}, OptionsVerdict::Version, ""},
        {{"--no-music", "--version"}, OptionsVerdict::Version, ""},
        {{"--version", "--help"}, OptionsVerdict::Help, ""},
        {{"--help", "--version"}, OptionsVerdict::Help, ""},
        {{"--fullscreen", "--window"}, OptionsVerdict::Misuse,
         "--fullscreen cannot go with --window"},
        {{"--window", "--fullscreen"}, OptionsVerdict::Misuse,
         "--window cannot go with --fullscreen"},
        {{"--window", "--scale", "2", "--no-music", "--fullscreen"}, OptionsVerdict::Misuse,
         "--window cannot go with --fullscreen"},
        {{"--host", "--join", "table-pc"}, OptionsVerdict::Misuse, "--host cannot go with --join"},
        {{"--join", "table-pc", "--host", "7100"}, OptionsVerdict::Misuse,
         "--join cannot go with --host"},
        {{"--fullscreen", "--window", "--help"}, OptionsVerdict::Misuse, "cannot go with"},
        {{"--version", "--host", "--join", "table-pc"}, OptionsVerdict::Misuse, "cannot go with"},
        {{"--fullscreen", "--fullscreen"}, OptionsVerdict::Play, ""},
        {{"--window", "--scale", "2", "--host", "--step-log", "log.txt"}, OptionsVerdict::Play, ""},
        {{"--step-log", "--host"}, OptionsVerdict::Misuse, "--step-log takes a file name"},
        {{"--host", "--step-log", "--version"}, OptionsVerdict::Misuse, "--step-log"},
    };
    for (const Case &c : cases) {
        Options options;
        std::string problem, said;
        for (const char *a : c.args)
            said += std::string(a) + " ";
        EXPECT_EQ(read_args(c.args, options, problem), c.verdict) << said;
        if (c.verdict == OptionsVerdict::Misuse) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << said << ": " << problem;
        }
    }
}

TEST(Usage, EveryClashItNamesIsRefusedEitherWay)
{
    // The usage's list of options that cannot go together comes from the
    // same table as the refusal: each pair it names is refused in both
    // orders, and each option in it is one the game takes.
    const std::map<std::string, const char *> value_of = {{"--scale", "2"},
                                                          {"--join", "table-pc"},
                                                          {"--step-log", "log.txt"},
                                                          {"--host", "7100"},
                                                          {"--replay", "match.bvr"},
                                                          {"--meet", "meet.example.org"},
                                                          {"--dht-bootstrap", "198.19.0.10:6881"}};
    const std::string text = usage_text(UsageLayout::Terminal);
    const size_t from = text.find("Options that cannot go together:\n");
    ASSERT_NE(from, std::string::npos);
    std::istringstream rows(text.substr(from));
    std::string row;
    std::getline(rows, row);
    int pairs = 0;
    while (std::getline(rows, row) && !row.empty()) {
        std::istringstream words(row);
        std::vector<std::string> named;
        for (std::string word; words >> word;)
            if (word != "and" && word != "or")
                named.push_back(word);
        ASSERT_GE(named.size(), 2u) << row;
        for (const std::string &option : named)
            EXPECT_NE(text.find("\n  " + option), std::string::npos) << option << " is no option";
        for (size_t i = 1; i < named.size(); i++) {
            for (const auto &order : {std::make_pair(named[0], named[i]),
                                      std::make_pair(named[i], named[0])}) {
                std::vector<const char *> args;
                for (const std::string *option : {&order.first, &order.second}) {
                    args.push_back(option->c_str());
                    if (value_of.count(*option))
                        args.push_back(value_of.at(*option));
                }
                Options options;
                std::string problem;
                EXPECT_EQ(read_args(args, options, problem), OptionsVerdict::Misuse) << row;
                EXPECT_EQ(problem, order.first + " cannot go with " + order.second);
                pairs++;
            }
        }
    }
    EXPECT_GE(pairs, 4);  // --fullscreen and --window, --host and --join, each both ways
    EXPECT_NE(usage_text(UsageLayout::Box).find("\n--host and --join\n"), std::string::npos);
}

TEST(Options, AFileIsTheOneThePlayerTyped)
{
    // A launcher starts the game in its data folder and says where the
    // player was: a relative name is taken from there.
    struct Case {
        const char *file;
        const char *started_in;
        const char *meant;
    };
    const Case cases[] = {
        {"log.txt", "/home/ana", "/home/ana/log.txt"},
        {"log.txt", "/home/ana/", "/home/ana/log.txt"},
        {"logs/a.txt", "/", "/logs/a.txt"},
        {"../log.txt", "/home/ana/games", "/home/ana/games/../log.txt"},
        {"/tmp/log.txt", "/home/ana", "/tmp/log.txt"},
        {"log.txt", nullptr, "log.txt"},
        {"log.txt", "", "log.txt"},
        {"log.txt", "home/ana", "log.txt"},  // not a folder a launcher would give
    };
    for (const Case &c : cases)
        EXPECT_EQ(file_as_typed(c.file, c.started_in), c.meant)
            << c.file << " from " << (c.started_in ? c.started_in : "(unsaid)");

    ASSERT_EQ(setenv(started_in_variable, "/home/ana", 1), 0);
    Options options;
    std::string problem;
    EXPECT_EQ(read_args({"--host", "--step-log", "host.log"}, options, problem),
              OptionsVerdict::Play);
    EXPECT_EQ(options.step_log, "/home/ana/host.log");
    unsetenv(started_in_variable);
    options = Options();
    EXPECT_EQ(read_args({"--host", "--step-log", "host.log"}, options, problem),
              OptionsVerdict::Play);
    EXPECT_EQ(options.step_log, "host.log");
}

TEST(Options, ReplayTakesAFileAndNoNetworkMatch)
{
    struct Case {
        std::vector<const char *> args;
        OptionsVerdict verdict;
        const char *replay;
    };
    const Case cases[] = {
        {{"--replay", "match.bvr"}, OptionsVerdict::Play, "match.bvr"},
        {{"--replay", "match.bvr", "--step-log", "steps.log", "--window"}, OptionsVerdict::Play,
         "match.bvr"},
        {{"--replay"}, OptionsVerdict::Misuse, ""},
        {{"--replay", ""}, OptionsVerdict::Misuse, ""},
        {{"--replay", "match.bvr", "--host"}, OptionsVerdict::Misuse, ""},
        {{"--join", "10.0.0.2", "--replay", "match.bvr"}, OptionsVerdict::Misuse, ""},
    };
    for (const Case &c : cases) {
        Options options;
        std::string problem;
        const std::string said = c.args.size() > 1 ? c.args[1] : c.args[0];
        ASSERT_EQ(read_args(c.args, options, problem), c.verdict) << said;
        if (c.verdict == OptionsVerdict::Play)
            EXPECT_EQ(options.replay, c.replay);
        else
            EXPECT_NE(problem.find("--replay"), std::string::npos) << problem;
    }
}

TEST(Options, NoLanTurnsTheLookAndTheAnswersOffForTheRun)
{
    for (const std::vector<const char *> &args :
         {std::vector<const char *>{"--no-lan"}, std::vector<const char *>{"--host", "--no-lan"},
          std::vector<const char *>{"--no-lan", "--join", "ABC-DEF"}}) {
        Options options;
        std::string problem;
        ASSERT_EQ(read_args(args, options, problem), OptionsVerdict::Play) << problem;
        EXPECT_TRUE(options.no_lan);
    }
    Options plain;
    std::string problem;
    ASSERT_EQ(read_args({"--host"}, plain, problem), OptionsVerdict::Play);
    EXPECT_FALSE(plain.no_lan);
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

TEST(Options, TheDhtIsTurnedOffOrGivenItsFirstNodesForTheRun)
{
    struct Case {
        std::vector<const char *> args;
        OptionsVerdict verdict;
        bool no_dht;
        const char *bootstrap;
    };
    const Case cases[] = {
        {{"--host"}, OptionsVerdict::Play, false, ""},
        {{"--no-dht", "--host"}, OptionsVerdict::Play, true, ""},
        {{"--join", "ABC-DEF", "--no-dht"}, OptionsVerdict::Play, true, ""},
        {{"--dht-bootstrap", "198.19.0.10:6881,198.19.0.11:6881", "--join", "ABC-DEF"},
         OptionsVerdict::Play,
         false,
         "198.19.0.10:6881,198.19.0.11:6881"},
        {{"--dht-bootstrap"}, OptionsVerdict::Misuse, false, ""},
        {{"--dht-bootstrap", "198.19.0.10"}, OptionsVerdict::Misuse, false, ""},
        {{"--dht-bootstrap", "a:1,b:2,c:3,d:4,e:5,f:6,g:7,h:8,i:9"},
         OptionsVerdict::Misuse,
         false,
         ""},
        {{"--no-dht", "--dht-bootstrap", "a:1"}, OptionsVerdict::Misuse, false, ""},
        {{"--replay", "m.bvr", "--dht-bootstrap", "a:1"}, OptionsVerdict::Misuse, false, ""},
    };
    for (const Case &c : cases) {
        Options options;
        std::string problem;
        ASSERT_EQ(read_args(c.args, options, problem), c.verdict) << c.args[0] << problem;
        if (c.verdict != OptionsVerdict::Play)
            continue;
        EXPECT_EQ(options.no_dht, c.no_dht);
        EXPECT_EQ(options.dht_bootstrap, c.bootstrap);
    }
}

}  // namespace
