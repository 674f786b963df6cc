// The code a meeting server gives a host, as a player reads it out and types
// it into "Join a Game" or after --join. Six characters of an alphabet with no
// look-alikes (no 0 or O, no 1, I or L), written in two halves as XXX-XXX.
//
// The join field also takes host names, and a name may look like that: text
// in a code's form is a code first, always. A machine that is really named so
// is still reached by its name with a dot at the end ("abc-def.", which the
// name lookup takes as the same name) or by its address; no IPv4 address has
// a code's form, having no dots.
#pragma once

#include <string>

const size_t meet_code_length = 6;
// Upper case on the wire and on the screen; typed in either case.
extern const char meet_code_alphabet[];
const size_t meet_code_alphabet_size = 31;

// Whether text has a code's form; if so, the code (six upper-case characters,
// no dash) in code.
bool read_meet_code(const std::string &text, std::string &code);

// Whether code is six characters of the alphabet, upper case, as on the wire.
bool is_wire_meet_code(const char *code, size_t length);

// A code of the host's own, where no meeting server gives one: six
// characters of the alphabet, from the system's random source, as on the wire.
std::string draw_meet_code();

// A wire code as the player sees it: XXX-XXX.
std::string shown_meet_code(const std::string &code);
