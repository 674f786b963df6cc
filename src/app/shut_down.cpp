#include "app/program_flow.h"

#include "core/program_state.h"
#include "core/turn.h"
#include "present/music.h"

#include <allegro.h>
#include <cstdlib>

void shut_down()
{
    stop_music();
    destroy_bitmap(back_buffer);
    back_buffer = nullptr;
    // Allegro's own exit handler removes the timer, keyboard and sound.
    std::exit(quit_exit_code());
}
