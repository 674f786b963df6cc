// What the players ask of a match is read in the match driver's folder
// (match/match_input.h); this name is the one the program's flow knew it by.
#pragma once

#include "match/match_input.h"
