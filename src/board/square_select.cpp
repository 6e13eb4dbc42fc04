// The random square selection: a cursor jumps over the open squares until a
// key stops it. F1 and F2 instead try the picture or the fill-in puzzle.
#include "board/square_select.h"

#include "board/board_draw.h"
#include "board/game_screen.h"
#include "platform/platform.h"
#include "quiz/ask_question.h"
#include "quiz/question_db.h"
#include "quiz/solve_puzzle.h"
#include "services/ega.h"
#include "services/keyboard.h"
#include "state/game_state.h"

namespace {

// Lets a player stop a randomly jumping cursor on an open square, or try a puzzle instead. The
// cursor is drawn and removed by the same call, so calls must pair up before it jumps.
// select_square hands F1 and F2 to puzzle_key, whose 0 ends the turn.
void toggle_cursor(int s) { ega_square_cursor(square_pos[s].x, square_pos[s].y); }

}  // namespace

uint8_t select_square() {
    int open = 0, closed = 0;
    for (int n = 1; n <= 100; n++) {
        if (square_is_open(n)) open++;
        if (square_is_closed(n)) closed++;
    }
    // Tested first, because a fully closed board has no open square either. Together the two tests
    // keep the search below from looping for ever.
    if (closed == 100) return SELECT_ALL_CLOSED;
    if (open == 0) return SELECT_NONE_OPEN;

    flush_keys();
    press_any_key_prompt(15);
    for (;;) {
        int s;
        do s = roll(100);
        while (!square_is_open(s));
        toggle_cursor(s);
        // 255 means a key is waiting; otherwise the cursor jumps on.
        if (key_waiting() != 255) {
            toggle_cursor(s);
            continue;
        }
        int key = get_key(0);
        if (key == KEY_F1 || key == KEY_F2) {
            press_any_key_prompt(9);
            toggle_cursor(s);
            if (puzzle_key(key) == 0) {
                flush_keys();
                return 0;
            }
            press_any_key_prompt(15);
            toggle_cursor(s);
            flush_keys();
            toggle_cursor(s);
            continue;
        }
        if (key == KEY_F9 || key == KEY_F10) {
            toggle_cursor(s);
            continue;
        }
        // Any other key chooses the square under the cursor.
        plat_delay(1000);
        press_any_key_prompt(9);
        flush_keys();
        return uint8_t(s);
    }
}

// Returns 0 when the turn is lost. For the picture, 1 means a new board is already set up and 2
// that it is not.
uint8_t puzzle_key(int code) {
    if (code == KEY_F1) {
        int r = solve_puzzle(0, 0);
        if (r == 1) {
            // Computed before setup_board raises board_number: the third board (2) pays 6000.
            square_points = int32_t(board_number + 1) * 2000;
            add_points(12);
            setup_board();
            return 1;
        }
        return r == 2 ? 2 : 0;
    }
    if (fillin_revealed == 1) return 1;
    int r = solve_puzzle(1, 0);
    if (r == 1) {
        square_points = int32_t(board_number + 1) * 1000;
        add_points(12);
        clear_fillin();
        return 1;
    }
    return r == 2 ? 1 : 0;
}
