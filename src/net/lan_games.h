// The games a guest has heard of on its own networks, in the order first
// heard (so that UP and DOWN keep their places), each as fresh as its last
// answer: one not heard for lan_game_fresh_ms leaves the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LanGame {
    uint32_t ip;       // the host's address on the network, not in network order
    uint16_t port;     // its game port, where the answer came from
    std::string name;  // its machine name, printable ASCII
    std::string code;  // its code as on the wire; empty: none yet
    uint32_t heard_ms;
};

// A list the screen can show whole; a game heard when it is full waits for
// room (one gone quiet).
const size_t lan_most_games = 8;
const uint32_t lan_game_fresh_ms = 3000;

// The game heard again (the same address and port: its name and code as
// now said), or added at the end while there is room. True when what the
// list shows changed (a game added, or its name or code).
bool note_lan_game(std::vector<LanGame> &games, const LanGame &heard);

// Takes out every game not heard within lan_game_fresh_ms of now; true when
// one went.
bool forget_quiet_lan_games(std::vector<LanGame> &games, uint32_t now_ms);

// The first fresh game that holds code (as on the wire), if any.
const LanGame *lan_game_of_code(const std::vector<LanGame> &games, const std::string &code,
                                uint32_t now_ms);

// "192.168.1.2" for the address.
std::string lan_address_text(uint32_t ip);
