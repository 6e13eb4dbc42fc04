// The bonus round after a game played to its end: the tied leaders each
// choose 25 squares of a fresh board, then try both puzzles, every correct
// answer doubling the score; then the game's winners are decided.
#include "screens/bonus_round.h"

#include <cstdio>
#include <cstring>

#include "board/board_draw.h"
#include "board/game_screen.h"
#include "board/turn_flow.h"
#include "platform/platform.h"
#include "quiz/solve_puzzle.h"
#include "services/ega.h"
#include "services/keyboard.h"
#include "services/narration.h"
#include "services/screen.h"
#include "services/speech.h"
#include "state/game_state.h"

namespace {

// These three prompts are drawn in colour 15 and later drawn again in colour 9 to erase them, so
// both calls must use the same text and position.
const char use_cursor_keys[] = "Use cursor keys to move highlighted box.";
const char press_x[] = "Press \"X\" to select/deselect square.";
const char satisfied[] = "Are you satisfied with your selections (Y/N)?";

}  // namespace

// The first pass finds the best score, the strict comparison keeping the earliest player of a tie;
// the second puts the others with that score into the free slots. Scores 300, 500, 500 give slots
// 1, 2, 255, 255 and a count of 2. Starting best at -1 lets a score of 0 lead.
int pick_top_players(uint8_t slots[4]) {
    std::memset(slots, 255, 4);
    int32_t best = -1;
    for (int p = 0; p <= last_player; p++) {
        if (player_score[p] > best) {
            best = player_score[p];
            slots[0] = uint8_t(p);
        }
    }
    for (int p = 0; p <= last_player; p++) {
        if (player_score[p] != best || p == slots[0]) continue;
        for (int s = 1; s < 4; s++) {
            if (slots[s] == 255) {
                slots[s] = uint8_t(p);
                break;
            }
        }
    }
    int count = 1;
    for (int s = 1; s < 4; s++)
        if (slots[s] != 255) count++;
    return count;
}

// The longest line has three names of 10 characters: 30, plus 12 for the joining words and 24 for
// the ending, makes 66, well inside line.
void bonus_announcement(const uint8_t slots[4], int count, char line[80]) {
    line[0] = 0;
    // Tested before the "Everybody" case, because in a one-player game both conditions hold and
    // the player's name is wanted.
    if (count == 1) {
        std::strncat(line, player_name[slots[0]], 10);
        std::strcat(line, " gets ");
    } else if (count == last_player + 1) {
        std::strcat(line, "Everybody");
        std::strcat(line, " gets ");
    } else if (count == 2) {
        std::strncat(line, player_name[slots[0]], 10);
        std::strcat(line, " and ");
        std::strncat(line, player_name[slots[1]], 10);
        std::strcat(line, " get ");
    } else {
        std::strncat(line, player_name[slots[0]], 10);
        std::strcat(line, ", ");
        std::strncat(line, player_name[slots[1]], 10);
        std::strcat(line, " and ");
        std::strncat(line, player_name[slots[2]], 10);
        std::strcat(line, " get ");
    }
    std::strcat(line, "to play the bonus round.");
}

namespace {

void announce(const uint8_t slots[4], int count) {
    setcolor(15);
    prime_text();
    outtextxy(256, 285, "Congratulations.");
    speak("Congratulations.");
    char line[80];
    bonus_announcement(slots, count, line);
    outtextxy((640 - 8 * int(std::strlen(line))) / 2, 309, line);
    speak(line);
    outtextxy(228, 333, "Press any key to begin.");
    speak("Press any key to begin.");
    get_key(1);
}

// Works in XOR mode: a second call on the same square takes the cursor off again. Calls must
// therefore come in pairs, with ega_xor_mode called again after any text drawn in between.
void toggle_cursor(int square) { ega_square_cursor(square_pos[square].x, square_pos[square].y); }

// Keeps the number centred on x = 316: one digit covers 312 to 320, two digits 308 to 324.
int count_x(int count) { return count < 10 ? 312 : 308; }

// The player picks 25 squares; they are marked 105 in square_state.
void select_squares(const char *line, int line_x) {
    // Squares run from 1 to 100, ten to a row, so 45 is the fifth square of the fifth row. square
    // and count live outside the loop, so a player who answers N goes on with the same selections.
    int square = 45;
    int count = 0;
    char count_text[12];  // "0" to "25"; room for any int, as the optimiser cannot see the bound
    std::snprintf(count_text, sizeof count_text, "%d", count);
    outtextxy(312, 32, count_text);

    for (;;) {
        outtextxy(line_x, 285, line);
        speak(line);
        outtextxy(160, 309, use_cursor_keys);
        speak(use_cursor_keys);
        outtextxy(176, 333, press_x);
        speak("Press X to select, D select square.");
        ega_xor_mode();
        toggle_cursor(square);
        flush_keys();

        for (;;) {
            int k = get_key(0);
            if (k == KEY_LEFT || k == KEY_RIGHT || k == KEY_UP || k == KEY_DOWN) {
                toggle_cursor(square);
                // The last digit gives the column: 41 ends in 1 and cannot go left, 50 ends in 0
                // and cannot go right. At an edge the square stays the same and the two toggles
                // leave the cursor showing.
                if (k == KEY_LEFT && square % 10 != 1)
                    square--;
                else if (k == KEY_RIGHT && square % 10 != 0)
                    square++;
                else if (k == KEY_UP && square > 10)
                    square -= 10;
                else if (k == KEY_DOWN && square <= 90)
                    square += 10;
                toggle_cursor(square);
                continue;
            }
            // Key codes for characters are ASCII less 32: X is 88 - 32 = 56, x is 120 - 32 = 88.
            if (k != 56 && k != 88) continue;  // X or x

            int x = square_pos[square].x, y = square_pos[square].y;
            // change stays 0 when 25 squares are chosen and X falls on another one. Nothing is
            // marked then, but the count test below still brings the question back, so a player
            // who answered N can return to it without deselecting.
            int change = 0, colour = 15;
            if (square_state[square] == STATE_BONUS_SELECTED) {
                square_state[square] = STATE_BONUS_DESELECTED;
                colour = 13;
                change = -1;
            } else if (count < 25) {
                square_state[square] = STATE_BONUS_SELECTED;
                change = 1;
            }
            if (change != 0) {
                setcolor(colour);
                prime_text();
                outtextxy(x + 16, y + 5, "X");
                setcolor(9);
                prime_text();
                // The old number is erased before count changes, while count_text and count_x
                // still describe what is on the screen; going from 9 to 10 also moves it from 312
                // to 308.
                outtextxy(count_x(count), 32, count_text);
                count += change;
            }
            setcolor(15);
            prime_text();
            std::snprintf(count_text, sizeof count_text, "%d", count);
            outtextxy(count_x(count), 32, count_text);
            ega_xor_mode();
            if (change != 0) narrate_bonus_count(count);
            if (count == 25) break;
        }

        toggle_cursor(square);
        setcolor(9);
        outtextxy(line_x, 285, line);
        outtextxy(160, 309, use_cursor_keys);
        outtextxy(176, 333, press_x);
        setcolor(15);
        flush_keys();
        outtextxy(140, 333, satisfied);
        speak("Are you satisfied with your selections?");
        int k;
        do k = get_key(0);
        while (!is_yes_key(k) && !is_no_key(k));
        setcolor(9);
        outtextxy(140, 333, satisfied);
        if (is_yes_key(k)) {
            // Still colour 9, so this erases the counter. The text can be fixed, as the question
            // is reached only with a count of 25.
            outtextxy(308, 32, "25");
            return;
        }
        setcolor(15);
    }
}

// A correct answer doubles the player's score (capped by add_points).
void bonus_puzzle(int puzzle) {
    // A wrong answer (0) or the clock running out (-1) leaves the score alone. The second puzzle
    // doubles what the first one left, so 1000 becomes 4000 when both are right.
    if (solve_puzzle(puzzle, 1) == 1) {
        square_points = player_score[cur_player];
        add_points(15);
    }
}

void bonus_board(int player) {
    // Set before anything else, because bonus_puzzle takes the score to double from cur_player.
    cur_player = uint8_t(player);
    plat_key_owner(player);
    narrate_screen(narr_screen::bonus);
    draw_game_screen(1);
    board_number = -1;
    setup_board();
    square_points = 0;
    add_points(15);

    setcolor(15);
    prime_text();
    char line[80] = " Select 25 squares, ";
    std::strncat(line, player_name[player], 10);
    std::strcat(line, ".");
    select_squares(line, (640 - 8 * int(std::strlen(line))) / 2);

    // Squares are opened after the whole selection is confirmed, in board order and not in the
    // order picked. A deselected square has a state of its own and is passed over; one with letter
    // -1 is opened without the letter steps.
    for (int s = 1; s <= 100; s++) {
        if (square_state[s] != STATE_BONUS_SELECTED) continue;
        if (square_letter[s] != -1) {
            show_square_letter(s);
            letter_sparkle(s);
            fill_in_letter(s);
        }
        open_square(s);
    }
    bonus_puzzle(1);
    bonus_puzzle(0);
}

}  // namespace

void bonus_round() {
    uint8_t slots[4];
    // The players are fixed before the first board, so a score doubled there cannot shut out a
    // tied player who has yet to play.
    int count = pick_top_players(slots);
    announce(slots, count);
    for (int s = 0; s < 4; s++)
        if (slots[s] != 255) bonus_board(slots[s]);
    // Picked afresh from the scores after the bonus boards. Players still level all become
    // winners, and the hall of fame enters each of them.
    pick_top_players(winners);
    narrate_winners();
    plat_delay(1500);
}
