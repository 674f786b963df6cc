// The recorded baseline: the game's own code run in-process (under a private
// X server, as the screens tests), with scripted draws through random_source
// and scripted keys, writing what it did into a folder: the step log of a
// match of every mode and difficulty and of a replay watched, the replay's
// file, the sounds of each in order with the draws made before each, both
// sides' logs of a network match over the simulated link and clock, and the
// sounds of a walk through the menus from the main-menu loop to Exit, with
// what M did to the music on the way.
// run_baseline.sh compares the folder with the recorded one byte for byte.
//
// Steps are paced without a timer: every sleep of the main thread adds
// ticks_per_sleep ticks once the count has run out, so that each mode's
// catching up, and the ticks it drops, fall on the same steps at every run.
#include "app/match_loop.h"
#include "app/program_flow.h"
#include "app/replay_files.h"
#include "app/step_log.h"
#include "core/display.h"
#include "core/player_keys.h"
#include "core/program_state.h"
#include "core/run_settings.h"
#include "engine/effect.h"
#include "engine/random.h"
#include "input/input.h"
#include "key_feeder.h"
#include "simulated_link.h"

#include <algorithm>
#include <allegro.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int ticks_per_sleep = 3;
std::thread::id main_thread;

std::string out_folder;
std::FILE *sounds_out = nullptr;
long draws_made = 0;

int counted_rand()
{
    draws_made++;
    return std::rand();
}

const char *effect_name(Effect effect)
{
    const char *names[] = {"LaunchBall", "MissBall", "HitWall", "HitPaddle", "MenuKey"};
    return names[static_cast<int>(effect)];
}

// The keys a match is played with: at each sound of a step a new set of
// paddle keys is held, at the pause_at-th P (and P again a moment later),
// and at the leave_at-th ESC (a match that has not ended by then is left
// after its next frame). The ENTERs that the lives messages and the result
// take from the key buffer are fed in as B.
struct MatchKeys {
    bool on = false;
    int sounds = 0;
    int leave_at = 0;
    int salt = 0;
    bool esc_at_launch = false;  // the menu walk's matches: left at once
    int pause_at = 0;            // P at this sound, and again a moment later
};
MatchKeys match_keys;

// A press and release as Allegro's keyboard thread reports them.
void tap(int scan_code)
{
    keyboard_lowlevel_callback(scan_code);
    keyboard_lowlevel_callback(scan_code | 0x80);
}

void tap_p()
{
    tap(KEY_P);
}

// What M does to the music, in order with the sounds.
void record_music(bool on)
{
    std::fprintf(sounds_out, "music %s after %ld draws\n", on ? "on" : "off", draws_made);
    std::fflush(sounds_out);
}

// In the menu walk, M is pressed as a player presses it at these of its
// menus' sounds: in the main menu, where it turns the music off, and as
// "Join a Game" is chosen, where the address field takes it for a letter.
const int m_at_menu_sounds[] = {2, 25};
int menu_sounds = 0;

// The P that ends the pause, on the timer's thread: the paused match takes
// no steps, so when it comes changes nothing that is recorded.
std::atomic<bool> p_again{false};
std::atomic<int> p_again_wait{0};
void tap_p_again()
{
    if (p_again && ++p_again_wait >= 10) {
        p_again = false;
        tap_p();
    }
}

void hold_keys_for_sound()
{
    static const int paddle_keys[] = {KEY_UP, KEY_DOWN, KEY_W, KEY_S};
    for (int code : paddle_keys)
        key[code] = 0;
    const int pattern = (match_keys.sounds * 7 + match_keys.salt) % 6;
    static const int held_keys[6][2] = {{0, 0},     {KEY_UP, 0},        {KEY_W, KEY_DOWN},
                                        {KEY_S, 0}, {KEY_DOWN, KEY_UP}, {KEY_W, 0}};
    for (int code : held_keys[pattern])
        if (code)
            key[code] = 1;
    if (++match_keys.sounds == match_keys.leave_at)
        key[KEY_ESC] = 1;
    if (match_keys.sounds == match_keys.pause_at) {
        tap_p();
        p_again_wait = 0;
        p_again = true;
    }
}

void record_effect(Effect effect)
{
    if (sounds_out) {
        std::fprintf(sounds_out, "%s after %ld draws\n", effect_name(effect), draws_made);
        std::fflush(sounds_out);
    }
    if (match_keys.esc_at_launch) {
        if (effect == Effect::MenuKey) {
            menu_sounds++;
            for (int at : m_at_menu_sounds)
                if (menu_sounds == at)
                    tap(KEY_M);
        }
        if (effect == Effect::LaunchBall)
            key[KEY_ESC] = 1;
        else if (effect == Effect::MenuKey)
            key[KEY_ESC] = 0;
    }
    if (match_keys.on && effect != Effect::LaunchBall && effect != Effect::MenuKey) {
        // ENTER from a miss to the next sound: the lives message or the
        // result passes at once.
        key[KEY_ENTER] = effect == Effect::MissBall;
        hold_keys_for_sound();
    }
}

void begin_section(const std::string &what)
{
    std::fprintf(sounds_out, "# %s\n", what.c_str());
    std::fflush(sounds_out);
    draws_made = 0;
}

std::vector<std::string> replay_files()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(replays_folder(), error))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int> repeated(int code, int times)
{
    return std::vector<int>(times, code);
}

// A match as the menus start it: the difficulty chosen with DOWN (none for
// two players), then played with the scripted keys. The new replay's path.
std::string play_scripted_match(MatchMode mode, int difficulty, const char *what)
{
    begin_section(what);
    const std::vector<std::string> before = replay_files();
    reset_keyboard();
    std::vector<int> fed;
    if (mode != TwoPlayers) {
        fed = repeated(KEY_DOWN, difficulty);
        fed.push_back(KEY_ENTER);
    }
    const std::vector<int> enters = repeated(KEY_B, 20);
    fed.insert(fed.end(), enters.begin(), enters.end());
    feed_keys(fed);
    // The two players' match is paused once, after its 5th sound's frame.
    match_keys = MatchKeys{true, 0, 150, mode * 3 + difficulty, false, mode == TwoPlayers ? 5 : 0};
    run_match(mode);
    match_keys = MatchKeys{};
    reset_keyboard();
    for (const std::string &path : replay_files())
        if (std::find(before.begin(), before.end(), path) == before.end())
            return path;
    return std::string();
}

bool copy_file(const std::string &from, const std::string &to)
{
    std::error_code error;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
}

bool play_offline()
{
    static const char *const modes[] = {"one player", "two players", "no players"};
    static const char *const difficulties[] = {"Easy", "Medium", "Hard", "Impossible"};
    std::string two_players_replay;
    for (MatchMode mode : {OnePlayer, TwoPlayers, NoPlayers})
        for (int difficulty = 0; difficulty < (mode == TwoPlayers ? 1 : 4); difficulty++) {
            std::string what = modes[mode];
            if (mode != TwoPlayers)
                what += std::string(", ") + difficulties[difficulty];
            const std::string replay = play_scripted_match(mode, difficulty, what.c_str());
            if (replay.empty()) {
                std::fprintf(stderr, "baseline: the match of %s saved no replay\n", what.c_str());
                return false;
            }
            if (mode == TwoPlayers)
                two_players_replay = replay;
        }

    // The two players' match watched again, to its end.
    if (!copy_file(two_players_replay, out_folder + "/two_players.replay"))
        return false;
    Replay replay;
    std::string problem;
    if (!load_replay(two_players_replay, replay, problem)) {
        std::fprintf(stderr, "baseline: the replay cannot be read: %s\n", problem.c_str());
        return false;
    }
    begin_section("the two players' replay");
    reset_keyboard();
    feed_keys(repeated(KEY_B, 20));
    match_keys = MatchKeys{true, 0, -1, 0, false, 0};
    watch_replay(replay, "two_players.replay");
    match_keys = MatchKeys{};
    reset_keyboard();
    return true;
}

// Both sides of a network match over the simulated link: the steps each
// logs as the game does (both confirmed), with the sounds of each step, until
// the host leaves at a tick and both keep the steps its Leave named.
bool play_network()
{
    const LinkCase link = {"", 50, 30, 5, 3, 0};
    Pair pair(link);
    pair.start(0, 20261216);
    pair.start(1, 20261216);
    ScriptedPlayer players[2] = {ScriptedPlayer(41), ScriptedPlayer(42)};
    StepLog logs[2];
    std::vector<std::string> sounds[2];
    auto tick_side = [&](int s) {
        Session &side = pair.sides[s];
        const SessionEnd end = take_messages(side, pair.clock_ms);
        if (end != SessionEnd::None)
            return end;
        if (!sit_out_tick(side, pair.clock_ms)) {
            if (wants_own_input(side))
                give_own_input(side, players[s].next(), pair.clock_ms);
            run_session_step(side, pair.clock_ms);
        }
        send_checksums(side);
        Effect taken[64];
        const int count = take_effects(side.rollback, taken, 64);
        for (int i = 0; i < count; i++)
            sounds[s].push_back(std::string(effect_name(taken[i])) + " by step " +
                                std::to_string(side.rollback.effects_taken));
        logs[s].write_to(side.rollback, steps_both_confirmed(side));
        return SessionEnd::None;
    };
    const int leave_at_tick = 1500;
    int tick = 0;
    for (; tick < leave_at_tick; tick++) {
        pair.clock_ms = tick_ms(tick);
        for (int s = 0; s < 2; s++)
            if (tick_side(s) != SessionEnd::None)
                return false;
    }
    say_leaving(pair.sides[0]);
    const uint32_t left_ms = pair.clock_ms;
    for (int copy = 1; copy <= 3; copy++) {
        pair.clock_ms = left_ms + 40 * copy;
        take_messages(pair.sides[0], pair.clock_ms);
        say_leaving_again(pair.sides[0]);
    }
    logs[0].write_to(pair.sides[0].rollback, steps_kept_at_leaving(pair.sides[0]));
    bool guest_kept = false;
    for (int more = 0; !guest_kept && more < 120; more++, tick++) {
        pair.clock_ms = std::max(pair.clock_ms, tick_ms(tick));
        if (tick_side(1) == SessionEnd::OtherLeft) {
            logs[1].write_to(pair.sides[1].rollback, steps_kept_at_leaving(pair.sides[1]));
            guest_kept = true;
        }
    }
    if (!guest_kept)
        return false;
    const char *const names[2] = {"/network_host.txt", "/network_guest.txt"};
    for (int s = 0; s < 2; s++) {
        std::ofstream out(out_folder + names[s], std::ios::binary);
        out << "# steps\n";
        for (const std::string &line : logs[s].lines)
            out << line << '\n';
        out << "# sounds\n";
        for (const std::string &line : sounds[s])
            out << line << '\n';
        if (!out)
            return false;
    }
    return true;
}

// Through the main-menu loop as a player walks it, to Exit, which ends the
// process; its sounds go to their own file.
[[noreturn]] void walk_the_menus()
{
    std::fclose(sounds_out);
    sounds_out = std::fopen((out_folder + "/menu_walk.txt").c_str(), "w");
    begin_section("from the main menu to Exit");
    reset_keyboard();
    match_keys.esc_at_launch = true;
    std::vector<int> keys;
    auto add = [&](std::vector<int> more) { keys.insert(keys.end(), more.begin(), more.end()); };
    add({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});  // Help
    add({KEY_SPACE});
    add({KEY_UP, KEY_UP, KEY_ENTER});  // Credits
    add({KEY_Q});
    add({KEY_DOWN, KEY_LEFT, KEY_ENTER});            // two players, left at once
    add({KEY_A, KEY_ENTER});                         // one player
    add({KEY_UP, KEY_ESC, KEY_DOWN, KEY_ENTER});     // Easy, left at once
    add({KEY_DOWN, KEY_DOWN, KEY_ENTER});            // no players
    add({KEY_ENTER});                                // Easy, left at once
    add({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});  // Network Game
    add({KEY_B, KEY_DOWN, KEY_ENTER});               // Join a Game
    add({KEY_A, KEY_M, KEY_BACKSPACE, KEY_ESC});     // typed, then back
    add({KEY_UP, KEY_ESC});                          // back to the main menu
    add({KEY_UP, KEY_ENTER});                        // Exit
    // The walk opens the address field, which looks for games on this
    // machine's networks unless told not to: a test sends nothing there.
    Settings settings;
    settings.lan = false;
    settings.dht = false;
    keep_run_settings(settings, settings);
    feed_keys(keys);
    main_menu_loop();
}

// Any sleep of the main thread: the next ticks, once the count ran out.
bool pacing = false;

}  // namespace

extern "C" void rest(unsigned int time)
{
    if (pacing && std::this_thread::get_id() == main_thread && tick_count.load() <= 0)
        tick_count.fetch_add(ticks_per_sleep);
    std::this_thread::sleep_for(std::chrono::milliseconds(time));
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bolvex_baseline FOLDER\n");
        return 2;
    }
    out_folder = argv[1];
    main_thread = std::this_thread::get_id();
    if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0)
        return 3;
    install_input({});  // the default bindings, the game's own keyboard callbacks
    set_color_depth(16);
    if (!open_display(DisplayKind::Fullscreen, 1))
        return 4;
    text_mode(-1);
    back_buffer = create_bitmap(screen_width, screen_height);
    std::srand(20270103);
    rng_seeded = 1;
    random_source = counted_rand;
    set_effect_sink(record_effect);
    set_music_switch(record_music);
    use_step_log(out_folder + "/step_log.txt");
    sounds_out = std::fopen((out_folder + "/sounds.txt").c_str(), "w");
    if (!sounds_out)
        return 5;
    pacing = true;
    install_int(tap_p_again, 10);
    if (!play_offline()) {
        std::fprintf(stderr, "baseline: the offline matches failed\n");
        return 1;
    }
    if (!play_network()) {
        std::fprintf(stderr, "baseline: the network match failed\n");
        return 1;
    }
    walk_the_menus();
}
