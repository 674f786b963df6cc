// The host's waiting screen in lines: what the router did with the port, with
// the machine's own addresses below, and the screen as it always was when
// the router is not asked.
#include "screens/hosting_lines.h"

#include <gtest/gtest.h>

namespace {

MappingStatus status(MappingState state)
{
    MappingStatus s;
    s.state = state;
    return s;
}

TEST(HostingLines, WithoutTheRouterTheScreenIsThePortAndTheAddresses)
{
    const std::vector<std::string> want = {"Waiting for a player on port 7007", "",
                                           "This machine: 192.168.1.2", "",
                                           "Press ESC to go back."};
    EXPECT_EQ(hosting_lines(7007, status(MappingState::Off), {"127.0.0.1", "192.168.1.2"}),
              want);
}

TEST(HostingLines, EachAnswerOfTheRouterIsSaidAboveTheAddresses)
{
    MappingStatus open = status(MappingState::Open);
    open.public_address = "198.51.100.7";
    open.public_port = 7100;  // a NAT-PMP router may grant another port
    MappingStatus permanent = open;
    permanent.permanent_only = true;
    struct Case {
        MappingStatus mapping;
        std::vector<std::string> router;
    };
    const Case cases[] = {
        {status(MappingState::Asking), {"Asking the router to open the port to the internet..."}},
        {open, {"Players on the internet join: 198.51.100.7:7100"}},
        {permanent,
         {"Players on the internet join: 198.51.100.7:7100",
          "(The router keeps it open until hosting ends.)"}},
        {status(MappingState::NoRouter),
         {"The router opened no port: no UPnP or NAT-PMP router answered."}},
        {status(MappingState::Refused), {"The router opened no port: it refused."}},
        {status(MappingState::HeldByOther),
         {"The router opened no port: another machine holds port 7007."}},
        {status(MappingState::NoPublicAddress),
         {"The router has no public address of its own:",
          "another router or the provider's carrier-grade NAT stands between."}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> want = {"Waiting for a player on port 7007", ""};
        want.insert(want.end(), c.router.begin(), c.router.end());
        for (const char *line : {"", "This machine: 192.168.1.2", "This machine: 10.0.0.5", "",
                                 "Press ESC to go back."})
            want.push_back(line);
        const std::vector<std::string> got =
            hosting_lines(7007, c.mapping, {"192.168.1.2", "127.0.0.1", "10.0.0.5"});
        EXPECT_EQ(got, want);
        // Allegro's font is 8 pixels a letter: each line fits the 640 pixels.
        for (const std::string &line : got)
            EXPECT_LE(line.size() * 8, 640u - 2 * 32) << line;
    }
}

}  // namespace
