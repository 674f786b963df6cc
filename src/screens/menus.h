// The keyboard menus: a list of lines, a red highlight moved by UP and DOWN,
// ENTER to choose.
#pragma once

enum MenuChoice { NewGameOnePlayer, NewGameTwoPlayers, NewGameNoPlayers, Credits, Help, Exit };

// Both start on their first item every time and return only on ENTER.
int main_menu();
int difficulty_menu();
