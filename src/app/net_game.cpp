#include "app/net_game.h"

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
#include "screens/net_screens.h"
#include "screens/pause_notice.h"
#include "screens/result_screens.h"

#include <allegro.h>
#include <chrono>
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

enum class Ending { Played, Left, OtherLeft, Lost, OutOfStep, Quit };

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
    while (!leave_held()) {
        handle_player_keys();
        if (hosting_port_news(port, mapping))
            show_network_lines(hosting_lines(port, mapping, local_addresses()));
        Message m;
        LinkEvent event;
        while ((event = next_link_event(m)) != LinkEvent::None) {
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
                   static_cast<uint32_t>(
                       std::chrono::steady_clock::now().time_since_epoch().count());
            Message yes = greeting(MessageKind::Welcome);
            yes.seed = seed;
            send_message(yes, true);
            report("a player joined");
            return true;
        }
        rest(1);
    }
    close_link();
    return false;
}

// The guest's side: true with the host's seed.
bool join(const std::string &host, int port, uint32_t &seed)
{
    const std::string where = host + ":" + std::to_string(port);
    std::string problem;
    if (!join_host(host, port, problem)) {
        tell("Cannot join " + where + ": " + problem + ".");
        return false;
    }
    show_network_lines({"Joining " + where, "", "Press ESC to go back."});
    report("joining %s", where.c_str());
    while (!leave_held()) {
        handle_player_keys();
        Message m;
        LinkEvent event;
        while ((event = next_link_event(m)) != LinkEvent::None) {
            if (event == LinkEvent::Connected) {
                send_message(greeting(MessageKind::Hello), true);
            } else if (event == LinkEvent::Closed) {
                close_link();
                tell("No game answered at " + where + ".");
                return false;
            } else if (event == LinkEvent::Message && m.kind == MessageKind::Refusal) {
                close_link();
                tell(m.refused == Refused::OtherVersion
                         ? "The host plays another version of Bolvex."
                         : "The host is already playing.");
                return false;
            } else if (event == LinkEvent::Message && m.kind == MessageKind::Welcome) {
                if (!same_game(m)) {
                    close_link();
                    tell(std::string("The host plays Bolvex ") + m.version +
                         ": both need the same version.");
                    return false;
                }
                seed = m.seed;
                report("joined %s", where.c_str());
                return true;
            }
        }
        rest(1);
    }
    close_link();
    return false;
}

// What this side's player asks of its own paddle now: either pair of paddle
// keys or the first pad, and ENTER (or a pad's button) to play on after a miss.
uint8_t own_input()
{
    uint8_t bits = 0;
    if (held(Command::LeftPaddleUp) || held(Command::RightPaddleUp))
        bits |= NetUp;
    if (held(Command::LeftPaddleDown) || held(Command::RightPaddleDown))
        bits |= NetDown;
    if (held(Command::Choose))
        bits |= NetResume;
    return bits;
}

// The inputs the other side has not acknowledged, oldest first, as many as
// one message holds.
void send_inputs(const Rollback &session, int32_t acknowledged_by_other)
{
    Message m = {};
    m.kind = MessageKind::Inputs;
    m.first_step = std::max(acknowledged_by_other, session.local_given - max_inputs_per_message);
    m.count = session.local_given - m.first_step;
    if (m.count <= 0)
        return;
    for (int i = 0; i < m.count; i++)
        m.inputs[i] = local_input(session, m.first_step + i);
    m.acknowledged = session.remote_in_order;
    send_message(m, false);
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
    std::FILE *log = nullptr;
    int32_t logged = 0;
};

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

// Takes what came; false when the other side left or was lost.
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
            match.acknowledged_by_other = std::max(match.acknowledged_by_other, m.acknowledged);
            match.remote_given = std::max(match.remote_given, m.first_step + m.count);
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
    const int half_trip = static_cast<int>(link_figures().round_trip_ms * 60 / 2000);
    match.advantage_sum += match.session.local_given - (match.remote_given + half_trip);
    if (++match.advantage_looks < time_sync_every)
        return;
    const int average = match.advantage_sum / match.advantage_looks;
    match.advantage_sum = 0;
    match.advantage_looks = 0;
    if (average >= 2)
        match.ticks_to_sit_out = average / 2;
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

void draw_match(const NetMatch &m, bool paused = false)
{
    clear_bitmap(back_buffer);
    draw_table_frame(back_buffer, m.state);
    if (paused)
        draw_pause_notice(back_buffer);
    present_back_buffer();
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
// either side. The table stays with the pause notice over it.
Ending wait_while_both_paused(Match &match)
{
    draw_match(match.session.match, true);
    while (match.paused) {
        const Ending ending = take_messages(match);
        if (ending != Ending::Played)
            return ending;
        if (handle_player_keys())
            draw_match(match.session.match, true);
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
    report_effect(Effect::LaunchBall);
    draw_match(s.match);
    tick_count.store(0);
    bool lives_shown = false;
    while (true) {
        // Between ticks the loop looks at the network, then sleeps.
        while (tick_count.load() <= 0) {
            const Ending ending = take_messages(match);
            if (ending != Ending::Played)
                return ending;
            rest(1);
        }
        // Every due step runs: a side that fell behind (a display switch)
        // catches up rather than drop steps the other side has run.
        while (tick_count.load() > 0) {
            tick_count.fetch_sub(1);
            if (match.ticks_to_sit_out > 0) {
                match.ticks_to_sit_out--;
                send_inputs(s, match.acknowledged_by_other);
                continue;
            }
            poll_input();
            if (s.local_given <= s.match.step + input_delay)
                add_local_input(s, own_input());
            if (run_next_step(s) == NextStep::Ran)
                keep_in_time(match);
            send_inputs(s, match.acknowledged_by_other);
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
        if (s.match.phase == NetPhase::Over)
            return Ending::Played;
        if (s.match.phase == NetPhase::LivesMessage) {
            if (!lives_shown) {
                draw_match(s.match);
                show_lives_message(s.match.state, TwoPlayers);
                lives_shown = true;
                report("the %s paddle missed: ENTER on its side plays on",
                       s.match.missed == Left ? "left" : "right");
            }
        } else {
            lives_shown = false;
            draw_match(s.match);
        }
        // M and F11 act on this side alone; a lost focus pauses nothing in a
        // network match, where the other side plays on.
        handle_player_keys();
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
            lives_shown = false;
        }
    }
}

// The end was seen here: the other side may still need this side's last
// inputs to see it too.
void linger(Match &match)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(linger_ms);
    while (std::chrono::steady_clock::now() < until &&
           match.acknowledged_by_other < match.session.confirmed.step) {
        send_inputs(match.session, match.acknowledged_by_other);
        if (take_messages(match) != Ending::Played)
            return;
        rest(5);
    }
}

}  // namespace

void run_network_game(const Options &options)
{
    const int port = options.net_port ? options.net_port : default_port;
    uint32_t seed = 0;
    const bool hosting = options.net_role == NetRole::Host;
    if (!network_built_in()) {
        tell("Network play is not in this build of Bolvex.");
        return;
    }
    if (!(hosting ? wait_for_guest(port, seed) : join(options.net_host, port, seed))) {
        close_hosting_port();
        forget_presses();
        return;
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
    report("network match over at step %d, %d steps run again after a wrong guess",
           match.session.confirmed.step, match.session.steps_run_again);
    switch (ending) {
    case Ending::Played:
        show_match_result(TwoPlayers,
                          match.session.confirmed.missed == Left ? Left : Right);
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
    case Ending::Left:
    case Ending::Quit:
        break;
    }
    forget_presses();
}

void run_network_menu()
{
    for (;;) {
        const int choice = network_menu();
        forget_presses();
        if (quit_requested() || choice == LeaveNetworkMenu)
            return;
        // A match, or an attempt at one, ends in the main menu.
        Options options;
        if (choice == HostGame) {
            options.net_role = NetRole::Host;
            run_network_game(options);
            return;
        }
        std::string typed = remembered_join_address();
        while (type_address(typed)) {
            forget_presses();
            options.net_role = NetRole::Guest;
            if (read_host_address(typed, options.net_host, options.net_port)) {
                remember_join_address(typed);
                run_network_game(options);
                return;
            }
            tell("\"" + typed + "\" is no host name or address to join.");
        }
        // ESC while typing: back to the network menu.
        forget_presses();
        if (quit_requested())
            return;
    }
}
