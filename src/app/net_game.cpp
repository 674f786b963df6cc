#include "app/net_game.h"

#include "app/hosting_port.h"
#include "match/match_input.h"
#include "app/replay_files.h"
#include "match/step_log.h"
#include "bolvex_version.h"
#include "core/address.h"
#include "core/display.h"
#include "core/player_keys.h"
#include "core/run_settings.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/waits.h"
#include "engine/effect.h"
#include "engine/rollback.h"
#include "input/input.h"
#include "net/connection.h"
#include "net/dht_join.h"
#include "net/greeting.h"
#include "net/lan_finder.h"
#include "net/lan_host.h"
#include "net/meet_code.h"
#include "net/meeting.h"
#include "net/session.h"
#include "present/frame.h"
#include "screens/hosting_lines.h"
#include "screens/lives_message.h"
#include "screens/menus.h"
#include "screens/net_notices.h"
#include "screens/net_screens.h"
#include "screens/pause_notice.h"
#include "screens/result_screens.h"

#include <allegro.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Steps between a key and the step it steers. Measured at a 100 ms round
// trip with 5 % lost: with none, the player's own paddle shows a key as soon
// as offline (13.6 ms median) and the other side runs 17 steps a second again
// after a wrong guess; with one, 31 ms and 9 steps. Running steps again costs
// next to nothing, so none.
const int input_delay = 0;
// How long a side that has seen the end keeps sending its last inputs, for
// the other to see the end too.
const int linger_ms = 1000;
// The leaving said again this many times, this far apart: copies lost
// one by one rather than all with the first datagram.
const int leaving_copies = 3;
const int leaving_copies_apart_ms = 40;
// A guest that hears nothing from its host for this long connects again, and
// again this often (ENet gives a connection that long to be made).
const uint32_t return_after_ms = 1000;
const uint32_t return_every_ms = 3000;
// How long a code joined with no look at this network just before (--join
// CODE) waits for its host to answer there: hosts on a network answer in
// milliseconds.
const uint32_t lan_code_look_ms = 500;
// How long the start of a match says which paddle is the player's.
const int32_t own_paddle_line_steps = 4 * 60;

using Clock = std::chrono::steady_clock;

enum class Ending { Played, Left, OtherLeft, Lost, OutOfStep, Quit };

const char *ending_name(Ending ending)
{
    switch (ending) {
    case Ending::Played:
        return "played to its end";
    case Ending::Left:
        return "left on this side";
    case Ending::OtherLeft:
        return "the other player left";
    case Ending::Lost:
        return "the connection was lost";
    case Ending::OutOfStep:
        return "out of step";
    case Ending::Quit:
        return "the game was closed";
    }
    return "";
}

bool leave_held()
{
    poll_input();
    return held(Command::LeaveMatch) || quit_requested();
}

// Where the key after such a line goes: to the menu, but after a join typed
// in "Join a Game" back to its field.
const char *const back_to_menu = "Press a key to go back to the menu.";
const char *const back_to_field = "Press a key to go back to the address field.";
const char *after_failed_join = back_to_menu;

// A line on the screen until a key, for an ending the player should read,
// and a detail under it.
void tell(const std::string &line, const std::string &detail = std::string(),
          const char *then = back_to_menu)
{
    report("%s%s%s", line.c_str(), detail.empty() ? "" : " ", detail.c_str());
    show_network_lines({line, detail, "", then});
    forget_presses();
    wait_for_any_press();
    forget_presses();
}

uint32_t now_ms()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     Clock::now().time_since_epoch())
                                     .count());
}

// The meeting server the player set, found; false with a line for the
// player when none is set or it cannot be found.
bool find_meeting_server(MeetAddress &server, std::string &name, std::string &problem)
{
    const std::string setting = meeting_server();
    if (setting.empty()) {
        problem = "no meeting server is set (meet_server in the settings, or --meet)";
        return false;
    }
    int port = default_meet_port;
    if (!read_host_address(setting, name, port)) {
        problem = "the meeting server " + setting + " is no host name or address";
        return false;
    }
    return find_meet_server(name, port, server, problem);
}

// The meeting's lines on the host's waiting screen, where one is set.
std::vector<std::string> meeting_lines(const HostMeeting &meeting, const std::string &problem,
                                       MeetWay way)
{
    std::vector<std::string> lines;
    if (!problem.empty())
        lines.push_back("No code: " + problem + ".");
    else if (meeting.refused)
        lines.push_back(meeting.why == MeetRefused::Full
                            ? "No code: the meeting server is full."
                            : "No code: the meeting server refused.");
    else if (!meeting.code.empty())
        lines.push_back("Players join by code: " + shown_meet_code(meeting.code));
    else if (meeting.silent)
        lines.push_back("No code yet: the meeting server did not answer in " +
                        std::to_string(meet_bound_ms / 1000) + " s.");
    else
        lines.push_back("Asking the meeting server for a code...");
    if (way != MeetWay::None)
        lines.push_back(std::string("A player is joining by code: ") + meet_way_name(way));
    return lines;
}

std::vector<std::string> waiting_lines(int port, const MappingStatus &mapping, bool meeting_on,
                                       const HostMeeting &meeting, const std::string &problem,
                                       MeetWay way, const std::string &own_code)
{
    std::vector<std::string> lines = hosting_lines(port, mapping, local_addresses());
    if (!meeting_on && own_code.empty())
        return lines;
    std::vector<std::string> meet;
    if (meeting_on) {
        meet = meeting_lines(meeting, problem, way);
    } else {
        meet.push_back("");
        if (way != MeetWay::None)
            meet.push_back(std::string("A player is joining by code: ") + meet_way_name(way));
    }
    // The host's own code, for the DHT, where the server gave none.
    if (!own_code.empty() && meeting.code.empty())
        meet[0] = "Players join by code: " + shown_meet_code(own_code);
    meet.push_back("");
    lines.insert(lines.begin() + 2, meet.begin(), meet.end());
    return lines;
}

// The DHT's saved nodes, beside the settings file; "" when there is no folder.
std::string dht_nodes_path()
{
    const std::string settings = settings_path();
    const size_t slash = settings.find_last_of("/\\");
    return slash == std::string::npos ? std::string()
                                      : settings.substr(0, slash + 1) + "dht-nodes.txt";
}

// The DHT started for a code, unless it is off; false when it is not running.
bool start_dht(DhtRole role, const std::string &code)
{
    if (!dht_on())
        return false;
    std::string problem;
    if (start_dht_join(role, code, dht_bootstrap_names(), dht_nodes_path(), problem))
        return true;
    report("dht: %s", problem.c_str());
    return false;
}

// How a peer that connected came: through the DHT, or as the meeting says.
MeetWay way_of_host_guest(const HostMeeting &meeting, const MeetAddress &peer)
{
    return came_by_dht(peer) ? MeetWay::Internet : host_meeting_way(meeting, peer);
}

// The host's side of the greeting: true with the seed once a guest of the
// same game is there.
bool wait_for_guest(int port, uint32_t &seed, MeetWay &joined_by)
{
    std::string problem;
    if (!host_on(port, problem)) {
        tell("Cannot host: " + problem + ".");
        return false;
    }
    open_hosting_port(port);
    MappingStatus mapping = port_mapping_status();
    // With a meeting server set, a code for the players who cannot reach the
    // port; hosting by address goes on beside it whatever the server does.
    const bool meeting_on = !meeting_server().empty();
    HostMeeting meeting = {};
    std::string meet_problem, meet_name;
    MeetAddress server = {0, 0};
    if (meeting_on) {
        if (find_meeting_server(server, meet_name, meet_problem))
            start_host_meeting(meeting, server, now_ms());
        else
            report("meeting: %s", meet_problem.c_str());
    }
    // Hosting always gives a code: the server's, else the host's own; with
    // the DHT on, the host announces itself under it.
    std::string own_code;
    bool dht_tried = false;
    auto start_own_dht = [&](const std::string &code) {
        dht_tried = true;
        if (start_dht(DhtRole::Host, code) && code != meeting.code) {
            own_code = code;
            report("dht: code %s", shown_meet_code(own_code).c_str());
            if (lan_on())
                answer_lan_queries(own_code);
        }
    };
    if (!meeting_on && dht_on())
        start_own_dht(draw_meet_code());
    // Guests on this machine's networks are answered with the code: the
    // meeting server's once it gives one, else the host's own.
    if (!meeting_on && own_code.empty() && lan_on())
        own_code = draw_meet_code();
    if (lan_on()) {
        answer_lan_queries(own_code);
        report("answering games looked for on this network as %s, code %s",
               own_machine_name().c_str(),
               own_code.empty() ? "(the meeting server's)" : shown_meet_code(own_code).c_str());
    }
    MeetWay way = MeetWay::None;
    auto show = [&]() {
        show_network_lines(
            waiting_lines(port, mapping, meeting_on, meeting, meet_problem, way, own_code));
    };
    show();
    report("hosting on port %d", port);
    const Link link = connection_link();
    HostGreeting greeting = {};
    while (!leave_held()) {
        handle_player_keys();
        bool changed = hosting_port_news(port, mapping);
        const std::string had_code = meeting.code;
        if (host_meeting_goes_on(meeting, now_ms())) {
            changed = true;
            if (!meeting.code.empty() && meeting.code != had_code) {
                report("meeting: code %s from %s", shown_meet_code(meeting.code).c_str(),
                       meet_address_text(server).c_str());
                if (lan_on())
                    answer_lan_queries(meeting.code);
            } else if (meeting.silent)
                report("meeting: the server at %s did not answer in %u s",
                       meet_address_text(server).c_str(), meet_bound_ms / 1000);
            else if (meeting.refused)
                report("meeting: the server gives no code (refusal %d)",
                       static_cast<int>(meeting.why));
        }
        if (meeting_on && dht_on() && !dht_tried) {
            if (!meeting.code.empty())
                start_own_dht(meeting.code);
            else if (meeting.silent || meeting.refused || !meet_problem.empty()) {
                start_own_dht(draw_meet_code());
                changed = true;
            }
        }
        dht_join_goes_on();
        Message m;
        LinkEvent event;
        std::string version;
        while ((event = next_link_event(m)) != LinkEvent::None) {
            if (event == LinkEvent::Connected) {
                way = way_of_host_guest(meeting, peer_meet_address());
                if (way != MeetWay::None) {
                    report("meeting: the guest came by way of %s (%s)", meet_way_name(way),
                           meet_address_text(peer_meet_address()).c_str());
                    changed = true;
                }
            }
            const HostHeard heard = host_hears(greeting, link, event, m, now_ms(), seed, version);
            if (heard == HostHeard::OtherVersion) {
                stop_lan_answers();
                stop_dht_join();
                end_host_meeting(meeting);
                close_link();
                close_hosting_port();
                tell("A player with Bolvex " + version +
                     " tried to join: both need the same version.");
                return false;
            }
            if (heard == HostHeard::Joined) {
                report("a player joined");
                stop_lan_answers();
                joined_by = way;
                start_returns(greeting.token);
                // The code is no longer needed; a relay carries on.
                stop_dht_join();
                end_host_meeting(meeting);
                return true;
            }
        }
        if (host_waits(greeting, link, now_ms()) == HostHeard::LetGo) {
            report("a peer that never greeted was let go");
            way = MeetWay::None;
            changed = true;
        }
        if (changed)
            show();
        rest(1);
    }
    stop_lan_answers();
    stop_dht_join();
    end_host_meeting(meeting);
    close_link();
    return false;
}

// How a join went: a match to play, a game that answered but would not play,
// or no game at all (or the player gave up).
enum class Joined { Yes, Refused, No };

// A join once the greeting has decided, its ending told: true with how it
// went, false while the guest still waits.
bool greeting_settled(GuestHeard heard, const std::string &version,
                      const std::string &no_game_line, Joined &joined)
{
    switch (heard) {
    case GuestHeard::Nothing:
        return false;
    case GuestHeard::Joined:
        joined = Joined::Yes;
        return true;
    case GuestHeard::OtherVersion:
        close_link();
        tell(version.empty() ? "The host plays another version of Bolvex."
                             : "The host plays Bolvex " + version + ": both need the same version.",
             "", after_failed_join);
        joined = Joined::Refused;
        return true;
    case GuestHeard::NoGame:
        close_link();
        tell(no_game_line, "", after_failed_join);
        joined = Joined::No;
        return true;
    }
    return false;
}

// The guest's side: Yes with the host's seed. The heading says what is
// joined, when more than the address ("Joining ADDRESS:PORT").
Joined join(const std::string &host, int port, uint32_t &seed,
            const std::string &heading = std::string())
{
    const std::string where = host + ":" + std::to_string(port);
    std::string problem;
    if (!join_host(host, port, problem)) {
        tell("Cannot join " + where + ": " + problem + ".", "", after_failed_join);
        return Joined::No;
    }
    show_network_lines(
        {heading.empty() ? "Joining " + where : heading, "", "Press ESC to go back."});
    report("joining %s", where.c_str());
    const Link link = connection_link();
    GuestGreeting greeting = {};
    while (!leave_held()) {
        handle_player_keys();
        Message m;
        LinkEvent event;
        GuestHeard heard = GuestHeard::Nothing;
        std::string version;
        while (heard == GuestHeard::Nothing && (event = next_link_event(m)) != LinkEvent::None)
            heard = guest_hears(greeting, link, event, m, now_ms(), seed, version);
        if (heard == GuestHeard::Nothing)
            heard = guest_waits(greeting, now_ms());
        Joined joined;
        if (greeting_settled(heard, version, "No game answered at " + where + ".", joined)) {
            if (joined == Joined::Yes) {
                report("joined %s", where.c_str());
                start_returns(greeting.token);
            }
            return joined;
        }
        rest(1);
    }
    close_link();
    return Joined::No;
}

// How long a guest tries every way to the host of a code before it says why
// none reached it.
const uint32_t code_join_bound_ms = 30000;

// The guest's lines while it meets the host of a code: the meeting server's
// stage, if it is asked, and the DHT's, if it looks.
std::vector<std::string> meeting_stage_lines(const std::string &shown, const GuestMeeting &m,
                                             bool meeting_going, bool dht_going)
{
    const std::string bound = std::to_string(meet_bound_ms / 1000) + " s";
    std::string line;
    switch (meeting_going ? m.stage : GuestMeetStage::Failed) {
    case GuestMeetStage::Asking:
        line = "Asking the meeting server (at most " + bound + ")...";
        break;
    case GuestMeetStage::Waiting:
    case GuestMeetStage::Trying:
        line = "Trying the host's addresses (at most " + bound + ")...";
        break;
    case GuestMeetStage::AskingRelay:
    case GuestMeetStage::TryingRelay:
        line = "Trying the meeting server's relay (at most " + bound + ")...";
        break;
    case GuestMeetStage::Failed:
        break;
    }
    std::vector<std::string> lines = {"Joining by code " + shown};
    if (!line.empty())
        lines.push_back(line);
    if (dht_going) {
        const DhtView view = dht_view();
        lines.push_back(view.found ? "Found on the internet: reaching the host..."
                                   : "Looking for the host on the internet (at most " +
                                         std::to_string(code_join_bound_ms / 1000) + " s)...");
    }
    if (lines.size() == 1)
        lines.push_back("");
    lines.push_back("");
    lines.push_back("Press ESC to go back.");
    return lines;
}

// Nothing reached the host: which ways were tried and why each failed, for
// the player to act on.
void tell_no_way(const std::string &shown, const std::string &dht_trouble,
                 const std::string &meet_trouble, bool meeting_set)
{
    std::vector<std::string> lines = {"Nothing reached the host of " + shown + ":",
                                      "the internet: " + dht_trouble + ";",
                                      "the meeting server: " + meet_trouble + "."};
    if (!meeting_set && dht_trouble.find("another port") != std::string::npos)
        lines.push_back("A meeting server (meet_server) would relay the match.");
    std::string said;
    for (const std::string &line : lines)
        said += (said.empty() ? "" : " ") + line;
    report("%s", said.c_str());
    lines.push_back("");
    lines.push_back(after_failed_join);
    show_network_lines(lines);
    forget_presses();
    wait_for_any_press();
    forget_presses();
}

// The guest's side by code: every way at once, the first that reaches the
// host wins. The meeting server, if one is set, tells the host's addresses,
// each is tried, its relay last; the DHT, unless it is off, finds the host's
// address and the host finds the guest's. The greeting then decides as by
// address.
Joined join_by_code(const std::string &code, uint32_t &seed, MeetWay &joined_by)
{
    const std::string shown = shown_meet_code(code);
    // First the games heard on this network: one that holds the code is
    // joined at its address there, with no server.
    LanGame game;
    if (lan_on() && find_lan_game(code, lan_code_look_ms, game)) {
        report("joining by code %s by way of %s (%s:%d)", shown.c_str(),
               meet_way_name(MeetWay::SameNetwork), lan_address_text(game.ip).c_str(), game.port);
        const Joined joined = join(lan_address_text(game.ip), game.port, seed,
                                   "Joining by code " + shown + ": the same network");
        if (joined == Joined::Yes)
            joined_by = MeetWay::SameNetwork;
        return joined;
    }
    MeetAddress server = {0, 0};
    std::string name, problem, meet_trouble;
    const bool meeting_set = !meeting_server().empty();
    const bool meeting_on = find_meeting_server(server, name, meet_trouble);
    if (!meeting_on && !dht_on()) {
        tell("Cannot join " + shown + ": " + meet_trouble + ".", "", after_failed_join);
        return Joined::No;
    }
    if (!join_by_meeting(problem)) {
        tell("Cannot join " + shown + ": " + problem + ".", "", after_failed_join);
        return Joined::No;
    }
    if (!meeting_set)
        meet_trouble = "none is set (meet_server, or --meet)";
    GuestMeeting meeting = {};
    bool meeting_going = meeting_on;
    if (meeting_on) {
        start_guest_meeting(meeting, server, code, now_ms());
        report("joining by code %s through %s", shown.c_str(), meet_address_text(server).c_str());
    }
    bool dht_going = start_dht(DhtRole::Guest, code);
    std::string dht_trouble =
        dht_on() ? "the DHT could not be started" : "the DHT is off (dht = off, or --no-dht)";
    if (dht_going)
        report("joining by code %s through the DHT", shown.c_str());
    const uint32_t began = now_ms();
    int found_shown = 0;
    show_network_lines(meeting_stage_lines(shown, meeting, meeting_going, dht_going));
    const Link link = connection_link();
    GuestGreeting greeting = {};
    MeetWay way = MeetWay::None;
    auto give_up = [&]() {
        stop_dht_join();
        close_link();
    };
    while (!leave_held()) {
        handle_player_keys();
        bool changed = false;
        if (way == MeetWay::None && meeting_going && guest_meeting_goes_on(meeting, now_ms())) {
            changed = true;
            if (meeting.stage == GuestMeetStage::Failed) {
                meeting_going = false;
                meet_trouble = meeting.problem;
                if (!meet_trouble.empty() && meet_trouble.back() == '.')
                    meet_trouble.pop_back();
                if (!dht_going) {
                    give_up();
                    tell(meeting.problem, "", after_failed_join);
                    return Joined::No;
                }
                report("meeting: %s", meeting.problem.c_str());
            }
            if (meeting.stage == GuestMeetStage::Waiting)
                report("meeting: the host is at %s (its own network: %s), connecting in %u ms",
                       meet_address_text(meeting.host_public).c_str(),
                       meet_address_text(meeting.host_lan).c_str(),
                       meeting.connect_at_ms - meeting.stage_ms);
            if (meeting.stage == GuestMeetStage::AskingRelay)
                report("meeting: no answer from the host's addresses, asking for the relay");
        }
        if (way == MeetWay::None && dht_going) {
            dht_join_goes_on();
            const std::string trouble = dht_join_trouble(false);
            if (!trouble.empty()) {
                dht_going = false;
                dht_trouble = trouble;
                report("dht: %s", trouble.c_str());
                changed = true;
            }
            if (dht_view().found != found_shown) {
                found_shown = dht_view().found;
                changed = true;
            }
        }
        // Every way tried has failed, or the bound has passed.
        if (way == MeetWay::None &&
            ((!meeting_going && !dht_going) || now_ms() - began >= code_join_bound_ms)) {
            if (dht_going)
                dht_trouble = dht_join_trouble(true);
            if (meeting_going)
                meet_trouble = "the host could not be reached through it";
            give_up();
            tell_no_way(shown, dht_trouble, meet_trouble, meeting_set);
            return Joined::No;
        }
        if (changed && way == MeetWay::None)
            show_network_lines(meeting_stage_lines(shown, meeting, meeting_going, dht_going));
        Message m;
        LinkEvent event;
        GuestHeard heard = GuestHeard::Nothing;
        std::string version;
        while (heard == GuestHeard::Nothing && (event = next_link_event(m)) != LinkEvent::None) {
            if (event == LinkEvent::Connected) {
                const MeetAddress peer = peer_meet_address();
                way = came_by_dht(peer) ? MeetWay::Internet : guest_meeting_way(meeting, peer);
                report("meeting: connected by way of %s (%s)", meet_way_name(way),
                       meet_address_text(peer).c_str());
                show_network_lines({"Joining by code " + shown,
                                    std::string("Connected: ") + meet_way_name(way), "",
                                    "Press ESC to go back."});
            }
            heard = guest_hears(greeting, link, event, m, now_ms(), seed, version);
        }
        if (heard == GuestHeard::Nothing)
            heard = guest_waits(greeting, now_ms());
        if (heard != GuestHeard::Nothing)
            stop_dht_join();
        Joined joined;
        if (greeting_settled(heard, version, "No game answered for the code " + shown + ".",
                             joined)) {
            if (joined == Joined::Yes) {
                report("joined by code %s", shown.c_str());
                joined_by = way;
                start_returns(greeting.token);
            }
            return joined;
        }
        rest(1);
    }
    give_up();
    return Joined::No;
}

// A game chosen from those heard on this network: joined at its address
// there, as typing it would.
Joined join_listed(const LanGame &game, uint32_t &seed)
{
    const std::string where = lan_address_text(game.ip) + ":" + std::to_string(game.port);
    report("joining %s at %s by way of %s", game.name.c_str(), where.c_str(),
           meet_way_name(MeetWay::SameNetwork));
    return join(lan_address_text(game.ip), game.port, seed,
                "Joining " + game.name + ": the same network");
}

struct Match {
    Session session;
    uint32_t seed = 0;
    MeetWay way = MeetWay::None;  // met by code: how the two found each other
    int32_t logged = 0;           // steps in the step log
    uint32_t tried_return_ms = 0;  // the guest's last new connection to the host
    uint64_t returns = 0;
    uint64_t host_moves = 0;
    // Every confirmed step's inputs, left and right, for the match's replay.
    std::vector<uint8_t> inputs[2];
    bool inputs_whole = true;
};

// What this side's player asks of its own paddle now: either pair of paddle
// keys or the first pad, and ENTER (or a pad's button) to play on after a
// miss, held now or pressed and let go since the last input.
uint8_t own_input()
{
    uint8_t bits = 0;
    if (held(Command::LeftPaddleUp) || held(Command::RightPaddleUp))
        bits |= NetUp;
    if (held(Command::LeftPaddleDown) || held(Command::RightPaddleDown))
        bits |= NetDown;
    if (take_go_on())
        bits |= NetResume;
    return bits;
}

// The confirmed steps from one on, as lines "step left right checksum-after";
// those older than the kept window are gone. Returns the next step to write.
int32_t write_steps(std::FILE *f, const Rollback &s, int32_t from)
{
    int32_t step = std::max(from, std::max(0, s.confirmed.step - input_window + 1));
    for (; step < s.confirmed.step; step++)
        std::fprintf(f, "%d %d %d %08x\n", step, input_of(s, Left, step), input_of(s, Right, step),
                     confirmed_checksum(s, step + 1));
    return step;
}

// Takes what came; an ending other than Played when the other side left or
// was lost, or the two are out of step.
Ending take_messages(Match &match)
{
    const bool paused = match.session.paused;
    const uint32_t heard_before = match.session.heard_at_ms;
    const SessionEnd end = take_messages(match.session, now_ms());
    const uint32_t silence = match.session.heard_at_ms - heard_before;
    if (silence > quiet_after_ms)
        report("the other player is heard again after %u ms of silence", silence);
    const LinkFigures figures = link_figures();
    if (figures.returns != match.returns) {
        match.returns = figures.returns;
        report("the other player came back on a new connection (%s)",
               meet_address_text(peer_meet_address()).c_str());
    }
    if (figures.host_moves != match.host_moves) {
        match.host_moves = figures.host_moves;
        report("the host is heard from a new address (%s)",
               meet_address_text(figures.host_heard_at).c_str());
    }
    // The guest whose host went quiet tries it again on a new connection,
    // in case its own address changed on the way (a router's mapping lost).
    const uint32_t now = now_ms();
    Session &s = match.session;
    if (s.rollback.local_side == Right && now - s.heard_at_ms >= return_after_ms &&
        now - match.tried_return_ms >= return_every_ms && try_return()) {
        match.tried_return_ms = now;
        report("no word from the host for %u ms: connecting again", now - s.heard_at_ms);
    }
    if (match.session.paused != paused)
        report(match.session.paused ? "match paused by the other player" : "match goes on");
    switch (end) {
    case SessionEnd::None:
        return Ending::Played;
    case SessionEnd::OtherLeft:
        return Ending::OtherLeft;
    case SessionEnd::Lost:
        return Ending::Lost;
    case SessionEnd::OutOfStep:
        return Ending::OutOfStep;
    }
    return Ending::Played;
}

// Each confirmed step once: its checksum to the other side now and then, its
// inputs kept for the replay, and its line in the step log once it is one of
// the steps to log: while the match goes on, those both sides have confirmed,
// so that a side never logs a step past where the other's Leave ends it.
void note_confirmed_steps(Match &match, int32_t to_log)
{
    send_checksums(match.session);
    const Rollback &r = match.session.rollback;
    int32_t step = static_cast<int32_t>(match.inputs[0].size());
    if (step < r.confirmed.step - input_window + 1)
        match.inputs_whole = false;  // never so: a side waits within the window
    for (; match.inputs_whole && step < r.confirmed.step; step++)
        for (int side : {Left, Right})
            match.inputs[side].push_back(input_of(r, side, step));
    if (!match.inputs_whole)
        return;
    for (; match.logged < to_log; match.logged++) {
        const size_t i = static_cast<size_t>(match.logged);
        log_step_line(match.logged, match.inputs[Left][i], match.inputs[Right][i],
                      confirmed_checksum(r, match.logged + 1));
    }
}

// The match as both sides agreed on it, its first steps saved as a replay
// like an offline match's: run again from the seed with the confirmed inputs,
// its draws kept.
void save_network_replay(const Match &match, int32_t kept)
{
    const size_t steps = std::min(match.inputs[0].size(), static_cast<size_t>(kept));
    if (!match.inputs_whole || steps == 0)
        return;
    MatchRecord record;
    start_network_match(record, match.seed);
    Replay replay;
    start_replay(replay, record);
    for (size_t i = 0; i < steps; i++) {
        const StepInput left = input_of_bits(match.inputs[Left][i]);
        const StepInput right = input_of_bits(match.inputs[Right][i]);
        StepSounds sounds = {};
        step_match(record, left, right, sounds);
        if (!add_replay_step(replay, record, left, right))
            return;
    }
    save_replay(replay);
}

// Out of step: the last steps both sides ran, their inputs and this side's
// checksums, written beside the settings file for the two to be compared.
// Returns where, or "" when it could not be written.
std::string write_out_of_step_log(const Match &match)
{
    const std::string settings = settings_path();
    const size_t slash = settings.find_last_of("/\\");
    if (slash == std::string::npos)
        return std::string();
    const Rollback &r = match.session.rollback;
    const std::string path =
        settings.substr(0, slash + 1) +
        (r.local_side == Left ? "out-of-step-host.log" : "out-of-step-guest.log");
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return std::string();
    std::fprintf(f, "# Bolvex %s: step, left input, right input, checksum after it\n",
                 BOLVEX_VERSION);
    write_steps(f, r, 0);
    const bool written = std::fclose(f) == 0;
    return written ? path : std::string();
}

// What the frame carries besides the match: the lines of the game's own, and
// the pause notice. A change of any redraws a frame that would not otherwise
// be drawn (the lives message, a side waiting for the other).
struct Overlay {
    bool own_paddle;
    bool paused;
    bool quiet;
    int seconds_left;  // while quiet: before the match is given up

    bool operator==(const Overlay &o) const
    {
        return own_paddle == o.own_paddle && paused == o.paused && quiet == o.quiet &&
               seconds_left == o.seconds_left;
    }
    bool operator!=(const Overlay &o) const { return !(*this == o); }
};

Overlay overlay_now(const Match &match)
{
    const Session &s = match.session;
    const uint32_t now = now_ms();
    const bool quiet = other_side_quiet(s, now);
    return {s.rollback.match.step < own_paddle_line_steps, s.paused, quiet,
            quiet ? quiet_seconds_left(s, now) : 0};
}

void draw_match(const Match &match, const Overlay &overlay)
{
    const Rollback &r = match.session.rollback;
    // As offline, the corner's lives lines count a miss once play goes on:
    // under the lives message the frame shows the lives from before it.
    MatchState shown = r.match.state;
    if (r.match.phase == MatchPhase::LivesMessage)
        (r.match.missed == Left ? shown.left_lives : shown.right_lives)++;
    clear_bitmap(back_buffer);
    draw_table_frame(back_buffer, shown);
    if (overlay.own_paddle)
        draw_own_paddle_line(back_buffer, r.local_side == Left ? Left : Right);
    if (overlay.own_paddle && match.way != MeetWay::None)
        draw_meet_way_line(back_buffer, meet_way_name(match.way));
    if (overlay.paused)
        draw_pause_notice(back_buffer);
    if (overlay.quiet)
        draw_waiting_notice(back_buffer, overlay.seconds_left);
    present_back_buffer();
    if (r.match.phase != MatchPhase::LivesMessage)
        return;
    if (r.match.missed == r.local_side)
        show_lives_message(r.match.state, TwoPlayers);
    else
        show_lives_message_to_the_other_side(r.match.state);
}

void pause_both(Match &match, bool paused)
{
    say_paused(match.session, paused);
    report(paused ? "match paused" : "match goes on");
}

// P on either side stops both: no step runs on either until P again, on
// either side. The table stays with the pause notice over it, and the latest
// input goes on as a heartbeat.
Ending wait_while_both_paused(Match &match)
{
    Overlay shown = overlay_now(match);
    draw_match(match, shown);
    while (match.session.paused) {
        const Ending ending = take_messages(match);
        if (ending != Ending::Played)
            return ending;
        keep_heard(match.session, now_ms());
        const Overlay now = overlay_now(match);
        if (handle_player_keys() || now != shown) {
            shown = now;
            draw_match(match, shown);
        }
        if (take_pause_key())
            pause_both(match, false);
        take_focus_lost();
        if (quit_requested())
            return Ending::Quit;
        if (leave_held())
            return Ending::Left;
        rest(1);
    }
    tick_count.store(0);  // the pause is not caught up, on either side
    return Ending::Played;
}

Ending play(Match &match)
{
    Session &s = match.session;
    for (int i = 0; i < input_delay; i++)
        give_own_input(s, 0, now_ms());
    take_go_on();  // a press made before the match is none of it
    report_effect(Effect::LaunchBall);
    Overlay shown = overlay_now(match);
    draw_match(match, shown);
    tick_count.store(0);
    bool lives_drawn = false;  // the lives message of this miss is on the screen
    while (true) {
        // Between ticks the loop looks at the network, then sleeps; a frame
        // that stands (the other side quiet) is drawn again when its lines change.
        while (tick_count.load() <= 0) {
            const Ending ending = take_messages(match);
            if (ending != Ending::Played)
                return ending;
            const Overlay now = overlay_now(match);
            if (now != shown) {
                shown = now;
                draw_match(match, shown);
            }
            rest(1);
        }
        // Every due step runs: a side that fell behind (a display switch)
        // catches up rather than drop steps the other side has run. An input
        // goes to the other side at every tick, so that a lives message runs
        // as fast as play.
        while (tick_count.load() > 0) {
            tick_count.fetch_sub(1);
            if (sit_out_tick(s, now_ms()))
                continue;
            poll_input();
            if (wants_own_input(s))
                give_own_input(s, own_input(), now_ms());
            run_session_step(s, now_ms());
        }
        const Ending ending = take_messages(match);
        if (ending != Ending::Played)
            return ending;
        note_confirmed_steps(match, steps_both_confirmed(s));
        Effect sounds[64];
        const int count = take_effects(s.rollback, sounds, 64);
        for (int i = 0; i < count; i++)
            report_effect(sounds[i]);
        const MatchRecord &now_match = s.rollback.match;
        if (now_match.phase == MatchPhase::Over)
            return Ending::Played;
        // The lives message stands until play goes on: drawn again only when
        // the lines over it change.
        const Overlay now = overlay_now(match);
        if (now_match.phase == MatchPhase::LivesMessage) {
            if (!lives_drawn)
                report("the %s paddle missed: ENTER on its side plays on",
                       now_match.missed == Left ? "left" : "right");
            if (!lives_drawn || now != shown) {
                shown = now;
                draw_match(match, shown);
            }
            lives_drawn = true;
        } else {
            lives_drawn = false;
            shown = now;
            draw_match(match, shown);
        }
        // M and F11 act on this side alone; a lost focus pauses nothing in a
        // network match, where the other side plays on.
        if (handle_player_keys())
            draw_match(match, shown);
        take_focus_lost();
        if (quit_requested())
            return Ending::Quit;
        if (held(Command::LeaveMatch))
            return Ending::Left;
        if (take_pause_key())
            pause_both(match, true);
        if (s.paused) {
            const Ending paused = wait_while_both_paused(match);
            if (paused != Ending::Played)
                return paused;
            shown = overlay_now(match);
            draw_match(match, shown);
        }
    }
}

// The end was seen here: the other side may still need this side's last
// inputs to see it too.
void linger(Match &match)
{
    const auto until = Clock::now() + std::chrono::milliseconds(linger_ms);
    while (Clock::now() < until && !other_has_every_input(match.session)) {
        send_inputs(match.session, now_ms());
        if (take_messages(match) != Ending::Played)
            return;
        rest(5);
    }
}

// How a network game went, for the menu that started it.
enum class NetOutcome { Played, Refused, NotStarted };

// A game chosen from those heard on this network, or none (by the options).
NetOutcome play_network_game(const Options &options, const LanGame *listed = nullptr)
{
    const int port = options.net_port ? options.net_port : default_port;
    uint32_t seed = 0;
    MeetWay way = MeetWay::None;
    const bool hosting = options.net_role == NetRole::Host;
    if (hosting && !wait_for_guest(port, seed, way)) {
        close_hosting_port();
        forget_presses();
        return NetOutcome::NotStarted;
    }
    if (!hosting) {
        const Joined joined = listed ? join_listed(*listed, seed)
                              : options.net_code.empty()
                                  ? join(options.net_host, port, seed)
                                  : join_by_code(options.net_code, seed, way);
        if (joined != Joined::Yes) {
            forget_presses();
            return joined == Joined::Refused ? NetOutcome::Refused : NetOutcome::NotStarted;
        }
    }
    Match match;
    match.seed = seed;
    match.way = way;
    start_session(match.session, hosting ? Left : Right, seed, connection_link(), now_ms());
    // The same line on both sides: the two logs compare whole.
    log_match_start(match.session.rollback.match, "a network match");
    const Ending ending = play(match);
    if (ending == Ending::Left || ending == Ending::Quit) {
        say_leaving(match.session);
        for (int i = 0; i < leaving_copies; i++) {
            rest(leaving_copies_apart_ms);
            take_messages(match);
            say_leaving_again(match.session);
        }
    }
    // Left by either side, both keep the steps the Leave named; played to
    // its end, lost or out of step, what this side confirmed.
    const bool left =
        ending == Ending::Left || ending == Ending::Quit || ending == Ending::OtherLeft;
    const int32_t kept =
        left ? steps_kept_at_leaving(match.session) : match.session.rollback.confirmed.step;
    note_confirmed_steps(match, kept);
    if (ending != Ending::OutOfStep)
        save_network_replay(match, kept);
    if (ending == Ending::Played)
        linger(match);
    // A link lost takes no goodbye: nothing would acknowledge it, and the
    // player would wait a second more for the line. ENet's word that this
    // side is gone still goes, once, for the other side to find should it
    // come back.
    if (ending == Ending::Lost)
        drop_peer();
    close_link();
    close_hosting_port();
    std::string leads;
    for (int i = 0; i < match.session.early_looks; i++)
        leads += " " + std::to_string(match.session.early_leads[i]);
    report("lead of each of the first seconds, in steps:%s; round trip %d ms", leads.c_str(),
           match.session.round_trip_ms);
    const LinkFigures figures = link_figures();
    report("network match over at step %d, %d steps run again after a wrong guess (%s; "
           "%llu datagrams dropped, %llu failed network calls read past)",
           kept, match.session.rollback.steps_run_again, ending_name(ending),
           static_cast<unsigned long long>(figures.dropped),
           static_cast<unsigned long long>(figures.failed_calls));
    if (dht_dropped() > 0)
        report("the DHT's datagrams after the greeting: %llu dropped",
               static_cast<unsigned long long>(dht_dropped()));
    const Rollback &r = match.session.rollback;
    const PaddleSide own = r.local_side == Left ? Left : Right;
    switch (ending) {
    case Ending::Played:
        show_network_result(r.confirmed.missed == Left ? Left : Right,
                            own_paddle_result_line(own));
        break;
    case Ending::Left:
        tell("You left the match.");
        break;
    case Ending::OtherLeft:
        tell("The other player left the match.");
        break;
    case Ending::Lost:
        tell("The connection to the other player was lost.");
        break;
    case Ending::OutOfStep: {
        const std::string log = write_out_of_step_log(match);
        tell("The two games went out of step; the match had to end.",
             log.empty() ? std::string() : "Its last steps are in " + log);
        break;
    }
    case Ending::Quit:
        break;
    }
    forget_presses();
    return NetOutcome::Played;
}

}  // namespace

void run_network_game(const Options &options)
{
    play_network_game(options);
}

void run_network_menu()
{
    for (;;) {
        const int choice = network_menu();
        forget_presses();
        if (quit_requested() || choice == LeaveNetworkMenu)
            return;
        // A match ends in the main menu; an attempt that came to nothing
        // goes back to where it was made.
        Options options;
        if (choice == HostGame) {
            options.net_role = NetRole::Host;
            if (play_network_game(options) == NetOutcome::Played)
                return;
            if (quit_requested())
                return;
            continue;
        }
        std::string typed = remembered_join_address();
        LanGame listed;
        JoinPick pick;
        while ((pick = pick_game_to_join(typed, !meeting_server().empty() || lan_on() || dht_on(),
                                         lan_on(),
                                         listed)) != JoinPick::Back) {
            forget_presses();
            options.net_role = NetRole::Guest;
            // A code's form is a code first, always.
            options.net_code.clear();
            if (pick == JoinPick::Listed) {
                // A game heard on this network: joined at its address there.
                after_failed_join = back_to_field;
                const NetOutcome outcome = play_network_game(options, &listed);
                after_failed_join = back_to_menu;
                if (outcome == NetOutcome::Played || quit_requested())
                    return;
                continue;
            }
            if (!read_meet_code(typed, options.net_code) &&
                !read_host_address(typed, options.net_host, options.net_port)) {
                tell("\"" + typed + "\" is no code, host name or address to join.", "",
                     back_to_field);
                continue;
            }
            after_failed_join = back_to_field;
            const NetOutcome outcome = play_network_game(options);
            after_failed_join = back_to_menu;
            // Only an address where a game answered is offered next time;
            // a code is gone once its host stops.
            if (outcome != NetOutcome::NotStarted && options.net_code.empty())
                remember_join_address(typed);
            if (outcome == NetOutcome::Played || quit_requested())
                return;
        }
        // ESC while typing: back to the network menu.
        forget_presses();
        if (quit_requested())
            return;
    }
}
