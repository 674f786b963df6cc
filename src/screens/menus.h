// The keyboard menus: a list of lines, a red highlight moved by UP and DOWN,
// ENTER to choose.
#pragma once

enum MenuChoice {
    NewGameOnePlayer,
    NewGameTwoPlayers,
    NewGameNoPlayers,
    NetworkGame,
    Credits,
    Help,
    Exit
};

// The network menu's items, and what ESC or a pad's back button gives.
enum NetworkChoice { HostGame, JoinGame, LeaveNetworkMenu = -1 };

// Both start on their first item every time and return only on ENTER.
int main_menu();
int difficulty_menu();
// The game's own menu for a network match: the only one ESC leaves.
int network_menu();
