#include "screens/lives_message.h"

#include "core/colours.h"
#include "core/display.h"
#include "screens/screen_text.h"

#include <allegro.h>

namespace {

struct ModeTexts {
    const char *left_lives_line;
    const char *right_lives_line;
};

// Indexed by MatchMode, so the rows must keep that enum's order; each string takes one int.
const ModeTexts mode_texts[3] = {
    {"You have %d lives left", "The computer has %d lives left"},      // OnePlayer
    {"Player 1 Lives Left: %d", "Player 2 Lives Left: %d"},            // TwoPlayers
    {"Computer 1 has %d lives left", "Computer 2 has %d lives left"},  // NoPlayers
};

void write_lives_message(const MatchState &state, MatchMode mode, const char *last_line)
{
    // Over the picture the display shows, not the back buffer: the next frame
    // replaces it.
    int blue = packed(message_blue);
    textprintf_centre(shown_picture, font, text_centre_x, line_y(0), blue,
                      mode_texts[mode].left_lives_line, state.left_lives);
    textprintf_centre(shown_picture, font, text_centre_x, line_y(1), blue,
                      mode_texts[mode].right_lives_line, state.right_lives);
    textprintf_centre(shown_picture, font, text_centre_x, line_y(2), blue, "%s", last_line);
    show_picture();
}

}  // namespace

void show_lives_message(const MatchState &state, MatchMode mode)
{
    write_lives_message(state, mode, "Press enter to continue.");
}

void show_lives_message_to_the_other_side(const MatchState &state)
{
    write_lives_message(state, TwoPlayers, "The other player is asked to press ENTER.");
}
