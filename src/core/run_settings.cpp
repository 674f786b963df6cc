#include "core/run_settings.h"

#include <cstdio>

namespace {

bool music = true;
bool open_port = true;
bool lan = true;
bool dht = true;
std::string dht_bootstrap;
std::string meet_server;
Settings saved;
std::string settings_file;
bool told_settings_problem = false;

void save_settings()
{
    std::string problem;
    if (write_settings(settings_file, saved, problem) || told_settings_problem)
        return;
    // Once a run is enough: the game plays on without them.
    told_settings_problem = true;
    std::fprintf(stderr, "bolvex: the settings cannot be saved in %s: %s\n",
                 settings_file.empty() ? "(no folder)" : settings_file.c_str(), problem.c_str());
}

}  // namespace

void keep_run_settings(const Settings &settings, const Settings &saved_settings)
{
    music = settings.music;
    open_port = settings.open_port;
    lan = settings.lan;
    dht = settings.dht;
    dht_bootstrap = settings.dht_bootstrap;
    meet_server = settings.meet_server;
    saved = saved_settings;
    settings_file = settings_path();
}

bool music_on()
{
    return music;
}

void remember_music(bool on)
{
    music = on;
    saved.music = on;
    save_settings();
}

void remember_display(DisplayWish display)
{
    saved.display = display;
    save_settings();
}

std::string remembered_join_address()
{
    return saved.join;
}

void remember_join_address(const std::string &address)
{
    if (address == saved.join)
        return;
    saved.join = address;
    save_settings();
}

bool port_opening_on()
{
    return open_port;
}

bool lan_on()
{
    return lan;
}

std::string meeting_server()
{
    return meet_server;
}

bool dht_on()
{
    return dht;
}

std::string dht_bootstrap_names()
{
    return dht_bootstrap;
}
