// The one place the game reports failures: a data file that cannot be opened
// (on the message lines, retried on Enter) and the fatal start-up failures
// (in text mode).
#include "services/error_screen.h"

#include <cstdio>

#include "platform/platform.h"
#include "services/keyboard.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/startup.h"
#include "state/game_state.h"

namespace {

struct file_message {
    int x;
    const char *text;
};

// Codes 1-5: the file that cannot be opened, on the first message line.
const file_message file_messages[6] = {
    {0, ""},
    {228, "Can't open \"FILLIN.DB\"."},
    {224, "Can't open \"PICTURE.NDX\"."},
    {220, "Can't open \"PICTURE.DB\"."},
    {236, "Can't open \"QUES.DB\"."},
    {228, "Can't open \"QUESPH.DB\"."},
};

const char CHECK_DISK[] = "Check disk and drive.";
const char PRESS_ENTER[] = "Press <ENTER> to continue or any other key to exit.";
const char SETTING_UP[] = "Setting up game board #";
const char ONE_MOMENT[] = "One moment please.";

void board_number_text(char *buf, size_t size) {
    std::snprintf(buf, size, "%d", int(board_number) + 1);
}

[[noreturn]] void abort_program(uint8_t code) {
    set_video_mode(3);
    if (code == 6)
        plat_stdout(
            "The amount of memory currently available is insufficient to load "
            "Quadrelle(tm).\n");
    else if (code == 8)
        plat_stdout("Enhanced Graphics Adapter error.\n");
    plat_stdout("Aborting...\n");
    speaker_off();
    restore_critical_vector();
    // A start-up failure ends with status 1, so that whoever started the
    // game sees it failed; leaving at a file error is the player's choice.
    plat_exit(code > 5 ? 1 : 0);
}

}  // namespace

void error_screen(uint8_t code) {
    flush_keys();
    if (code > 5) abort_program(code);

    char number[8];
    board_number_text(number, sizeof number);
    // The board set-up texts that may stand on the message lines.
    setcolor(9);
    prime_text();
    outtextxy(224, 309, SETTING_UP);
    outtextxy(408, 309, number);
    outtextxy(248, 333, ONE_MOMENT);

    const file_message &m = file_messages[code];
    setcolor(12);
    outtextxy(m.x, 285, m.text);
    outtextxy(236, 309, CHECK_DISK);
    outtextxy(112, 333, PRESS_ENTER);

    if (get_key(1) != 215) abort_program(code);

    setcolor(9);
    outtextxy(m.x, 285, m.text);
    outtextxy(236, 309, CHECK_DISK);
    outtextxy(112, 333, PRESS_ENTER);
    setcolor(15);
    if (cur_round <= num_rounds) {
        outtextxy(224, 309, SETTING_UP);
        outtextxy(408, 309, number);
    }
    outtextxy(248, 333, ONE_MOMENT);
}
