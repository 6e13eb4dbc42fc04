// The title screen: the title picture is uncovered group by group under the
// empty board while the credits are spoken and the title tune plays.
#include "screens/title_screen.h"

#include "board/board_draw.h"
#include "platform/platform.h"
#include "quiz/picture_db.h"
#include "services/ega.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/speech.h"
#include "state/game_state.h"

namespace {

// The squares uncovered on the title, in seven groups: group g is entries
// group_start[g] to group_start[g + 1] - 1.
const uint8_t title_squares[49] = {
    12, 13, 14, 22, 32, 42,                          // the presenter line
    33, 34, 35, 36, 37, 38, 43, 44, 45, 46, 47, 48,  // the game's name
    51, 61, 71, 81, 91, 72, 73, 74,                  // research
    66, 76, 67, 68,                                  // art
    18, 19, 20, 10, 30, 40, 50, 60, 70,              // program design
    93, 94, 95, 96, 97, 98,                          // closing credit
    54, 55, 56, 57,                                  // press any key
};
const int group_start[8] = {0, 6, 18, 26, 30, 39, 45, 49};

const int LIGHT_RED = 12;

void open_group(int g) {
    for (int i = group_start[g]; i < group_start[g + 1]; i++) open_square(title_squares[i]);
}

void cover_group(int g) {
    for (int i = group_start[g]; i < group_start[g + 1]; i++) {
        int n = title_squares[i];
        ega_square_frame(square_pos[n].x, square_pos[n].y, 13, 5, 1);
    }
}

}  // namespace

int title_wait() {
    int pressed = 0;
    for (int i = 0; i < 80; i++) {
        if (key_waiting() == 255) {
            int key = get_key(0);
            if (key != KEY_F9 && key != KEY_F10) pressed = 1;
        }
        plat_delay(30);
    }
    return pressed;
}

void title_screen() {
    ega_fill_box(0, 0, 350, 80, 0);
    ega_fill_box(0, 0, 350, 80, 1);
    ega_panel(112, 80, 190, 52, 0, 8);
    board_sweep();
    load_picture(0);
    start_title_tune();

    open_group(0);
    speak("quadrelle games presents.");
    if (title_wait() == 1) goto cut_short;

    cover_group(0);
    open_group(1);
    speak("quadrelle.");
    // The colour run: register 12 goes through all 64 colours and on to 60,
    // its own light red.
    for (int k = 0; k <= 124; k++) {
        plat_delay(30);
        set_palette_register(LIGHT_RED, k);
    }

    open_group(2);
    speak("questions researched by the quadrelle editors.");
    if (title_wait() == 1) goto cut_short;

    cover_group(2);
    open_group(3);
    speak("pictures drawn by the quadrelle art studio.");
    if (title_wait() == 1) goto cut_short;

    cover_group(3);
    open_group(4);
    speak("program design by the quadrelle programmers.");
    if (title_wait() == 1) goto cut_short;

    cover_group(4);
    open_group(5);
    speak("quadrelle is a picture and trivia game.");
    speak("for one to four players.");
    if (title_wait() == 1) goto cut_short;

    cover_group(5);
    open_group(6);
    speak("press any key to continue.");
    // Blink the light red until a key comes; the key stays for the next reader.
    for (int c = 49; key_waiting() != 255; c++) {
        plat_delay(900);
        set_palette_register(LIGHT_RED, c % 2 == 1 ? 60 : 0);
    }
    speaker_off();
    set_palette_register(LIGHT_RED, 60);
    return;

cut_short:
    speaker_off();
}
