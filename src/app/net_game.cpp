#include "app/net_game.h"

#include "app/match_input.h"
#include "app/hosting_port.h"
#include "bolvex_version.h"
#include "core/address.h"
#include "core/display.h"
#include "core/player_keys.h"
#include "core/program_state.h"
#include "core/report.h"
#include "core/settings.h"
#include "core/waits.h"
#include "engine/effect.h"
#include "engine/rollback.h"
#include "input/input.h"
#include "net/connection.h"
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
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Steps between a key and the step it steers. Measured at a 100 ms round
// trip with 5 % lost: with none, the player's own paddle shows a key as soon
// as offline (13.6 ms median) and the other side runs 17 steps a second again
// after a wrong guess; with one, 31 ms and 9 steps. Running steps again costs
// next to nothing, so none.
const int input_delay = 0;
// Steps between the checksums the sides compare.
const int checksum_every = 60;
// Steps between two looks at which side runs ahead.
const int time_sync_every = 60;
// How long a side that has seen the end keeps sending its last inputs, for
// the other to see the end too.
const int linger_ms = 1000;
// How long a guest that ENet let in has to greet (and a host to answer it),
// before its place is freed or the join is given up.
const auto greeting_deadline = std::chrono::seconds(3);
// No inputs from the other side for this long: the screen says so.
const auto quiet_after = std::chrono::milliseconds(500);
// In a pause no step runs; the latest input again, this often, keeps each
// side hearing the other.
const auto heartbeat_every = std::chrono::milliseconds(50);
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

Message greeting(MessageKind kind)
{
    Message m = {};
    m.kind = kind;
    std::snprintf(m.version, sizeof m.version, "%s", BOLVEX_VERSION);
    m.protocol = protocol_version;
    return m;
}

bool same_game(const Message &m)
{
    return m.protocol == protocol_version && std::strcmp(m.version, BOLVEX_VERSION) == 0;
}

bool leave_held()
{
    poll_input();
    return held(Command::LeaveMatch) || quit_requested();
}

// A line on the screen until a key, for an ending the player should read,
// and a detail under it.
void tell(const std::string &line, const std::string &detail = std::string())
{
    report("%s%s%s", line.c_str(), detail.empty() ? "" : " ", detail.c_str());
    show_network_lines({line, detail, "", "Press a key to go back to the menu."});
    forget_presses();
    wait_for_any_press();
    forget_presses();
}

// The host's side of the greeting: true with the seed once a guest of the
// same game is there.
bool wait_for_guest(int port, uint32_t &seed)
{
    std::string problem;
    if (!host_on(port, problem)) {
        tell("Cannot host: " + problem + ".");
        return false;
    }
    open_hosting_port(port);
    MappingStatus mapping = port_mapping_status();
    show_network_lines(hosting_lines(port, mapping, local_addresses()));
    report("hosting on port %d", port);
    bool knocked = false;  // ENet let someone in, who has yet to greet
    Clock::time_point knocked_at;
    while (!leave_held()) {
        handle_player_keys();
        if (hosting_port_news(port, mapping))
            show_network_lines(hosting_lines(port, mapping, local_addresses()));
        Message m;
        LinkEvent event;
        while ((event = next_link_event(m)) != LinkEvent::None) {
            if (event == LinkEvent::Connected) {
                knocked = true;
                knocked_at = Clock::now();
                continue;
            }
            if (event == LinkEvent::Closed) {
                knocked = false;
                continue;
            }
            if (event != LinkEvent::Message || m.kind != MessageKind::Hello)
                continue;
            if (!same_game(m)) {
                Message no = {};
                no.kind = MessageKind::Refusal;
                no.refused = Refused::OtherVersion;
                send_message(no, true);
                close_link();
                close_hosting_port();
                tell(std::string("A player with Bolvex ") + m.version +
                     " tried to join: both need the same version.");
                return false;
            }
            seed = static_cast<uint32_t>(std::random_device{}()) ^
                   static_cast<uint32_t>(Clock::now().time_since_epoch().count());
            Message yes = greeting(MessageKind::Welcome);
            yes.seed = seed;
            send_message(yes, true);
            report("a player joined");
            return true;
        }
        if (knocked && Clock::now() - knocked_at > greeting_deadline) {
            drop_peer();
            knocked = false;
            report("a peer that never greeted was let go");
        }
        rest(1);
    }
    close_link();
    return false;
}

// How a join went: a match to play, a game that answered but would not play,
// or no game at all (or the player gave up).
enum class Joined { Yes, Refused, No };

// The guest's side: Yes with the host's seed.
Joined join(const std::string &host, int port, uint32_t &seed)
{
    const std::string where = host + ":" + std::to_string(port);
    std::string problem;
    if (!join_host(host, port, problem)) {
        tell("Cannot join " + where + ": " + problem + ".");
        return Joined::No;
    }
    show_network_lines({"Joining " + where, "", "Press ESC to go back."});
    report("joining %s", where.c_str());
    bool greeted = false;
    Clock::time_point greeted_at;
    while (!leave_held()) {
        handle_player_keys();
        Message m;
        LinkEvent event;
        while ((event = next_link_event(m)) != LinkEvent::None) {
            if (event == LinkEvent::Connected) {
                send_message(greeting(MessageKind::Hello), true);
                greeted = true;
                greeted_at = Clock::now();
            } else if (event == LinkEvent::Closed) {
                close_link();
                tell("No game answered at " + where + ".");
                return Joined::No;
            } else if (event == LinkEvent::Message && m.kind == MessageKind::Refusal) {
                close_link();
                tell("The host plays another version of Bolvex.");
                return Joined::Refused;
            } else if (event == LinkEvent::Message && m.kind == MessageKind::Welcome) {
                if (!same_game(m)) {
                    close_link();
                    tell(std::string("The host plays Bolvex ") + m.version +
                         ": both need the same version.");
                    return Joined::Refused;
                }
                seed = m.seed;
                report("joined %s", where.c_str());
                return Joined::Yes;
            }
        }
        // Something at that port speaks ENet, but is no game of ours.
        if (greeted && Clock::now() - greeted_at > greeting_deadline) {
            close_link();
            tell("No game answered at " + where + ".");
            return Joined::No;
        }
        rest(1);
    }
    close_link();
    return Joined::No;
}

struct Match {
    Rollback session;
    int32_t acknowledged_by_other = 0;
    int32_t next_sum_step = checksum_every;
    int32_t their_sum_step = -1;
    uint32_t their_sum = 0;
    bool out_of_step = false;
    bool paused = false;  // by either player's P
    int32_t remote_given = 0;  // the other side's inputs given, as its latest message said
    // Time sync: how far this side runs ahead of the other, summed over a
    // second, and the ticks it is to sit out for it.
    int advantage_sum = 0;
    int advantage_looks = 0;
    int ticks_to_sit_out = 0;
    // The round trip as the inputs measure it, from giving an input to the
    // other side's word that it has it: the least sample of the last second.
    // ENet's own figure starts far off on some versions and takes seconds to
    // settle.
    Clock::time_point given_at[input_window];
    int round_trip_ms = 0;
    int least_trip_ms = INT_MAX;  // of the samples since the last look
    // When the other side's inputs last came; ENet's own pings do not count.
    Clock::time_point heard_at;
    Clock::time_point sent_at;
    std::FILE *log = nullptr;
    int32_t logged = 0;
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
    if (go_on_asked())
        bits |= NetResume;
    return bits;
}

void give_own_input(Match &match)
{
    Rollback &s = match.session;
    const int32_t step = s.local_given;
    if (add_local_input(s, own_input()))
        match.given_at[step % input_window] = Clock::now();
}

// The inputs the other side has not acknowledged, oldest first, as many as
// one message holds; with none, the latest again, so that the other side
// still hears this one.
void send_inputs(Match &match)
{
    const Rollback &session = match.session;
    Message m = {};
    m.kind = MessageKind::Inputs;
    m.first_step =
        std::max(match.acknowledged_by_other, session.local_given - max_inputs_per_message);
    m.first_step = std::min(m.first_step, session.local_given - 1);
    if (m.first_step < 0)
        return;
    m.count = session.local_given - m.first_step;
    for (int i = 0; i < m.count; i++)
        m.inputs[i] = local_input(session, m.first_step + i);
    m.acknowledged = session.remote_in_order;
    send_message(m, false);
    match.sent_at = Clock::now();
}

// The other side has this side's inputs before step acknowledged: the time
// since the last of them was given is a round trip, and a little more.
void note_acknowledged(Match &match, int32_t acknowledged)
{
    if (acknowledged <= match.acknowledged_by_other)
        return;
    match.acknowledged_by_other = acknowledged;
    const int32_t step = acknowledged - 1;
    if (step < match.session.local_given - input_window || step >= match.session.local_given)
        return;
    const auto trip = Clock::now() - match.given_at[step % input_window];
    const int ms =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(trip).count());
    match.least_trip_ms = std::min(match.least_trip_ms, ms);
    // The first samples count at once; a match does not wait a second to
    // know its link.
    if (match.round_trip_ms == 0 || ms < match.round_trip_ms)
        match.round_trip_ms = ms;
}

bool other_side_quiet(const Match &match)
{
    return Clock::now() - match.heard_at > quiet_after;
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

void compare_sums(Match &match)
{
    const Rollback &s = match.session;
    if (match.their_sum_step < 0 || match.their_sum_step > s.confirmed.step)
        return;
    if (match.their_sum_step > s.confirmed.step - input_window &&
        confirmed_checksum(s, match.their_sum_step) != match.their_sum)
        match.out_of_step = true;
    match.their_sum_step = -1;
}

// Takes what came; an ending other than Played when the other side left or
// was lost.
Ending take_messages(Match &match)
{
    Message m;
    LinkEvent event;
    while ((event = next_link_event(m)) != LinkEvent::None) {
        if (event == LinkEvent::Closed)
            return Ending::Lost;
        if (event != LinkEvent::Message)
            continue;
        switch (m.kind) {
        case MessageKind::Inputs:
            for (int i = 0; i < m.count; i++)
                add_remote_input(match.session, m.first_step + i, m.inputs[i]);
            note_acknowledged(match, m.acknowledged);
            match.remote_given = std::max(match.remote_given, m.first_step + m.count);
            match.heard_at = Clock::now();
            break;
        case MessageKind::Checksum:
            match.their_sum_step = m.step;
            match.their_sum = m.checksum;
            break;
        case MessageKind::Leave:
            return Ending::OtherLeft;
        case MessageKind::Pause:
            match.paused = m.paused;
            report(m.paused ? "match paused by the other player" : "match goes on");
            break;
        default:
            break;
        }
    }
    compare_sums(match);
    return Ending::Played;
}

// Each confirmed step once: its checksum to the other side now and then, and
// its inputs and checksum to the step log.
void note_confirmed_steps(Match &match)
{
    Rollback &s = match.session;
    while (match.next_sum_step <= s.confirmed.step) {
        Message m = {};
        m.kind = MessageKind::Checksum;
        m.step = match.next_sum_step;
        m.checksum = confirmed_checksum(s, m.step);
        send_message(m, true);
        match.next_sum_step += checksum_every;
    }
    if (!match.log)
        return;
    match.logged = write_steps(match.log, s, match.logged);
    std::fflush(match.log);  // readable while the match goes on
}

// As GGPO's time sync: both sides should give their inputs at the same
// moment. This side's lead is its inputs given less the other's, which are
// half a round trip old when they come; averaged over a second, a side ahead
// sits out half its lead (the other, behind by as much, does nothing), so the
// two meet in the middle without either stalling at the guessing limit.
void keep_in_time(Match &match)
{
    const int half_trip = match.round_trip_ms * 60 / 2000;
    match.advantage_sum += match.session.local_given - (match.remote_given + half_trip);
    if (++match.advantage_looks < time_sync_every)
        return;
    const int average = match.advantage_sum / match.advantage_looks;
    match.advantage_sum = 0;
    match.advantage_looks = 0;
    if (average >= 2)
        match.ticks_to_sit_out = average / 2;
    // The trip of the last second, so that a link that grew slower counts.
    if (match.least_trip_ms != INT_MAX)
        match.round_trip_ms = match.least_trip_ms;
    match.least_trip_ms = INT_MAX;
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
    const std::string path = settings.substr(0, slash + 1) +
                             (match.session.local_side == Left ? "out-of-step-host.log"
                                                               : "out-of-step-guest.log");
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return std::string();
    std::fprintf(f, "# Bolvex %s: step, left input, right input, checksum after it\n",
                 BOLVEX_VERSION);
    write_steps(f, match.session, 0);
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

    bool operator==(const Overlay &o) const
    {
        return own_paddle == o.own_paddle && paused == o.paused && quiet == o.quiet;
    }
    bool operator!=(const Overlay &o) const { return !(*this == o); }
};

Overlay overlay_now(const Match &match)
{
    return {match.session.match.step < own_paddle_line_steps, match.paused,
            other_side_quiet(match)};
}

void draw_match(const Match &match, const Overlay &overlay)
{
    const Rollback &s = match.session;
    clear_bitmap(back_buffer);
    draw_table_frame(back_buffer, s.match.state);
    if (overlay.own_paddle)
        draw_own_paddle_line(back_buffer, s.local_side == Left ? Left : Right);
    if (overlay.paused)
        draw_pause_notice(back_buffer);
    if (overlay.quiet)
        draw_waiting_notice(back_buffer);
    present_back_buffer();
    if (s.match.phase != MatchPhase::LivesMessage)
        return;
    show_lives_message(s.match.state, TwoPlayers);
    if (s.match.missed != s.local_side) {
        draw_other_plays_on_notice(shown_picture);
        show_picture();
    }
}

void say_paused(Match &match, bool paused)
{
    match.paused = paused;
    Message m = {};
    m.kind = MessageKind::Pause;
    m.paused = paused;
    send_message(m, true);
    report(paused ? "match paused" : "match goes on");
}

// P on either side stops both: no step runs on either until P again, on
// either side. The table stays with the pause notice over it, and the latest
// input goes on as a heartbeat.
Ending wait_while_both_paused(Match &match)
{
    Overlay shown = overlay_now(match);
    draw_match(match, shown);
    while (match.paused) {
        const Ending ending = take_messages(match);
        if (ending != Ending::Played)
            return ending;
        if (Clock::now() - match.sent_at >= heartbeat_every)
            send_inputs(match);
        const Overlay now = overlay_now(match);
        if (handle_player_keys() || now != shown) {
            shown = now;
            draw_match(match, shown);
        }
        if (take_pause_key())
            say_paused(match, false);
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
    Rollback &s = match.session;
    for (int i = 0; i < input_delay; i++)
        add_local_input(s, 0);
    match.heard_at = Clock::now();
    go_on_asked();  // a press made before the match is none of it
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
            if (match.ticks_to_sit_out > 0) {
                match.ticks_to_sit_out--;
                send_inputs(match);
                continue;
            }
            poll_input();
            if (s.local_given <= s.match.step + input_delay)
                give_own_input(match);
            if (run_next_step(s) == NextStep::Ran)
                keep_in_time(match);
            send_inputs(match);
        }
        const Ending ending = take_messages(match);
        if (ending != Ending::Played)
            return ending;
        note_confirmed_steps(match);
        if (match.out_of_step)
            return Ending::OutOfStep;
        Effect sounds[64];
        const int count = take_effects(s, sounds, 64);
        for (int i = 0; i < count; i++)
            report_effect(sounds[i]);
        if (s.match.phase == MatchPhase::Over)
            return Ending::Played;
        // The lives message stands until play goes on: drawn again only when
        // the lines over it change.
        const Overlay now = overlay_now(match);
        if (s.match.phase == MatchPhase::LivesMessage) {
            if (!lives_drawn)
                report("the %s paddle missed: ENTER on its side plays on",
                       s.match.missed == Left ? "left" : "right");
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
            say_paused(match, true);
        if (match.paused) {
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
    while (Clock::now() < until && match.acknowledged_by_other < match.session.confirmed.step) {
        send_inputs(match);
        if (take_messages(match) != Ending::Played)
            return;
        rest(5);
    }
}

// How a network game went, for the menu that started it.
enum class NetOutcome { Played, Refused, NotStarted };

NetOutcome play_network_game(const Options &options)
{
    const int port = options.net_port ? options.net_port : default_port;
    uint32_t seed = 0;
    const bool hosting = options.net_role == NetRole::Host;
    if (hosting && !wait_for_guest(port, seed)) {
        close_hosting_port();
        forget_presses();
        return NetOutcome::NotStarted;
    }
    if (!hosting) {
        const Joined joined = join(options.net_host, port, seed);
        if (joined != Joined::Yes) {
            forget_presses();
            return joined == Joined::Refused ? NetOutcome::Refused : NetOutcome::NotStarted;
        }
    }
    Match match;
    start_rollback(match.session, hosting ? Left : Right, seed);
    if (!options.step_log.empty()) {
        match.log = std::fopen(options.step_log.c_str(), "w");
        if (!match.log)
            report("cannot write the step log %s", options.step_log.c_str());
    }
    const Ending ending = play(match);
    note_confirmed_steps(match);
    if (match.log)
        std::fclose(match.log);
    if (ending == Ending::Played)
        linger(match);
    if (ending == Ending::Left || ending == Ending::Quit) {
        Message bye = {};
        bye.kind = MessageKind::Leave;
        send_message(bye, true);
    }
    close_link();
    close_hosting_port();
    const LinkFigures figures = link_figures();
    report("network match over at step %d, %d steps run again after a wrong guess (%s; "
           "%llu datagrams dropped, %llu failed network calls read past)",
           match.session.confirmed.step, match.session.steps_run_again, ending_name(ending),
           static_cast<unsigned long long>(figures.dropped),
           static_cast<unsigned long long>(figures.failed_calls));
    const PaddleSide own = match.session.local_side == Left ? Left : Right;
    switch (ending) {
    case Ending::Played:
        show_network_result(match.session.confirmed.missed == Left ? Left : Right,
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
        while (type_address(typed)) {
            forget_presses();
            options.net_role = NetRole::Guest;
            if (!read_host_address(typed, options.net_host, options.net_port)) {
                tell("\"" + typed + "\" is no host name or address to join.");
                continue;
            }
            const NetOutcome outcome = play_network_game(options);
            // Only an address where a game answered is offered next time.
            if (outcome != NetOutcome::NotStarted)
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
