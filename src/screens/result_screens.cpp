#include "screens/result_screens.h"

#include "core/colours.h"
#include "core/display.h"
#include "core/program_state.h"
#include "core/waits.h"
#include "screens/screen_text.h"

#include <allegro.h>

namespace {

// The result line is a format; only the two-player line has an argument. A
// network match adds a note of the game's own under them.
void show_result(const char *format, int player, const char *note = nullptr)
{
    clear_to_black();
    textprintf_centre(back_buffer, font, text_centre_x, line_y(0), packed(text_green), format,
                      player);
    textprintf_centre(back_buffer, font, text_centre_x, line_y(1), packed(text_green),
                      "Press enter to continue.");
    if (note)
        textout_centre_ex(back_buffer, font, note, text_centre_x, line_y(3), packed(text_green),
                          -1);
    present_back_buffer();
    // ENTER must be held down now: a press made before the screen does not
    // count. Then the ENTER press leaves the buffer; a pad's never was in it.
    if (wait_for_enter_held() == Answer::Keyboard)
        read_key();
}

}  // namespace

void show_player_wins(int player)
{
    show_result("Player %d Wins!", player);
}

void show_computer1_wins()
{
    show_result("Computer 1 wins!", 0);
}

void show_computer2_wins()
{
    show_result("Computer 2 wins!", 0);
}

void show_you_win()
{
    show_result("You win!", 0);
}

void show_you_lose()
{
    show_result("Sorry, you lose!", 0);
}

void show_match_result(MatchMode mode, PaddleSide loser)
{
    bool left_lost = loser == Left;
    switch (mode) {
    case OnePlayer:
        left_lost ? show_you_lose() : show_you_win();
        break;
    case TwoPlayers:
        show_player_wins(left_lost ? 2 : 1);
        break;
    case NoPlayers:
        left_lost ? show_computer2_wins() : show_computer1_wins();
        break;
    }
}

void show_network_result(PaddleSide loser, const char *note)
{
    show_result("Player %d Wins!", loser == Left ? 2 : 1, note);
}
