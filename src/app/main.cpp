// Bolvex: a two-paddle table-tennis game.
#include "app/program_flow.h"

#include <allegro.h>

int main(int, char **)
{
    start_up();
    main_menu_loop();
}
END_OF_MAIN()
