// Fuzz target: the saved set-up form. The input is playcfg.dat; the form is
// filled from it, its fields read and the players named.
#include <cstring>

#include "fuzz_support.h"
#include "screens/setup_screen.h"
#include "state/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    fuzz_put("playcfg.dat", data, size);
    fuzz_run({}, [&] {
        load_setup_form();
        for (size_t i = 0; i < 44; i++) {
            if (setup_cell[i][1] != 0) fuzz_fail("a cell of more than one character");
            if (setup_cell[i][0] != (i < size ? char(data[i]) : ' '))
                fuzz_fail("a cell differs from its byte");
        }
        setup_field_value(0);
        setup_field_value(2);
        for (int c = 0; c < 44; c++) {
            int up = setup_cell_up(c), down = setup_cell_down(c);
            if (up < 0 || up > 43 || down < 0 || down > 43) fuzz_fail("the cursor leaves the form");
        }
        apply_setup_names();
        // No first name gives 255 (the form's checks refuse it before this).
        int players = last_player == 255 ? 0 : last_player + 1;
        if (players > 4) fuzz_fail("more than four players");
        for (int p = 0; p < players; p++)
            if (strnlen(player_name[p], sizeof player_name[p]) > 10)
                fuzz_fail("a name of more than 10 characters");
    });
    return 0;
}
