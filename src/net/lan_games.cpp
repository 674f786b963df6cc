#include "net/lan_games.h"

#include <algorithm>
#include <cstdio>

namespace {

bool fresh(const LanGame &game, uint32_t now_ms)
{
    // Unsigned: a clock that wrapped still counts the time between.
    return static_cast<uint32_t>(now_ms - game.heard_ms) < lan_game_fresh_ms;
}

}  // namespace

bool note_lan_game(std::vector<LanGame> &games, const LanGame &heard)
{
    for (LanGame &game : games)
        if (game.ip == heard.ip && game.port == heard.port) {
            const bool changed = game.name != heard.name || game.code != heard.code;
            game = heard;
            return changed;
        }
    if (games.size() == lan_most_games)
        return false;
    games.push_back(heard);
    return true;
}

bool forget_quiet_lan_games(std::vector<LanGame> &games, uint32_t now_ms)
{
    const size_t had = games.size();
    games.erase(std::remove_if(games.begin(), games.end(),
                               [now_ms](const LanGame &g) { return !fresh(g, now_ms); }),
                games.end());
    return games.size() != had;
}

const LanGame *lan_game_of_code(const std::vector<LanGame> &games, const std::string &code,
                                uint32_t now_ms)
{
    if (code.empty())
        return nullptr;
    for (const LanGame &game : games)
        if (game.code == code && fresh(game, now_ms))
            return &game;
    return nullptr;
}

std::string lan_address_text(uint32_t ip)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xff, (ip >> 8) & 0xff,
                  ip & 0xff);
    return text;
}
