// A try at the picture or fill-in puzzle: the offer, then the answer typed
// into a template of dashes against the 30-second clock, judged without
// regard to case.
#include "quiz/solve_puzzle.h"

#include <cctype>
#include <cstring>

#include "platform/platform.h"
#include "quiz/ask_question.h"
#include "services/keyboard.h"
#include "services/narration.h"
#include "services/screen.h"
#include "services/speech.h"
#include "state/game_state.h"

namespace {

// Equal without regard to case.
bool same_text(const char *a, const char *b) {
    // The loop stops at the first zero byte of either string, so the test after it holds only when
    // both end together: "CAT" against "CATS" compares a zero byte with S and fails. The uint8_t
    // casts keep bytes above 127 in the range tolower accepts.
    for (; *a && *b; a++, b++)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

}  // namespace

// Puzzle 0 is the picture, any other value the fill-in; no_offer 1 goes straight to the template,
// as the bonus round does. Text is removed by drawing the same string at the same place in colour
// 9, so each erasing call has to match the call that drew the text.
int solve_puzzle(int puzzle, int no_offer) {
    const char *answer = puzzle == 0 ? picture_answer : fillin_answer;
    char cell[42][2];
    for (auto &c : cell) std::strcpy(c, " ");

    setcolor(15);
    prime_text();

    if (no_offer != 1) {
        const char *offer = puzzle == 0 ? "Do you want to solve the PICTURE puzzle (Y/N)?"
                                        : "Do you want to solve the FILL-IN puzzle (Y/N)?";
        outtextxy(136, 333, offer);
        flush_keys();
        speak(puzzle == 0 ? "Do you want to solve the picture puzzle?"
                          : "Do you want to solve the fill-in puzzle?");
        int key;
        do {
            key = get_key(0);
        } while (!is_yes_key(key) && !is_no_key(key));
        if (is_no_key(key)) {
            setcolor(9);
            outtextxy(136, 333, offer);
            setcolor(15);
            if (cur_turn != questions_per_round) {
                outtextxy(240, 333, "Returning to game...");
                speak("Returning to game...");
                plat_delay(1500);
                setcolor(9);
                outtextxy(240, 333, "Returning to game...");
            }
            return 2;
        }
        setcolor(9);
        prime_text();
        outtextxy(136, 333, offer);
    }

    // The template: a dash in every place but the spaces.
    timer_start(30);
    setcolor(15);
    // At most 30 places, which keeps the indexes inside cell and guess. For an empty answer last
    // is 0, not -1, so the cursor stays at place 0. With 8 pixels a character, an answer of 12
    // starts at (640 - 96) / 2 = 272.
    int length = int(strnlen(answer, 30));
    int last = length > 0 ? length - 1 : 0;
    int x0 = (640 - 8 * length) / 2;
    for (int i = 0; i < length; i++) {
        // A space keeps the " " its cell was given at the start, so it matches the answer without
        // being typed.
        if (answer[i] == ' ') continue;
        outtextxy(x0 + 8 * i, 309, "-");
        std::strcpy(cell[i], "-");
    }
    const char *prompt = puzzle == 0 ? "Enter the answer to the picture puzzle."
                                     : "Enter the answer to the fill-in puzzle.";
    int cursor = 0;
    outtextxy(164, 333, prompt);
    speak(prompt);
    narrate_puzzle(puzzle);
    flush_keys();
    outtextxy(x0, 310, "_");

    int32_t t0 = plat_time();
    for (;;) {
        if (timer_ran_out(t0)) {
            setcolor(9);
            outtextxy(x0 + 8 * cursor, 310, "_");
            for (int i = 0; i < length; i++) outtextxy(x0 + 8 * i, 309, cell[i]);
            outtextxy(164, 333, prompt);
            time_up();
            timer_clear();
            narrate_screen(narr_screen::board);
            return -1;
        }
        // Keys are polled, so the time check above runs on every pass, key or no key.
        if (!key_waiting()) continue;
        int key = get_key(0);
        int x = x0 + 8 * cursor;
        if (key == KEY_LEFT || key == KEY_RIGHT) {
            setcolor(9);
            outtextxy(x, 310, "_");
            if (key == KEY_LEFT && cursor > 0) cursor--;
            if (key == KEY_RIGHT && cursor < last) cursor++;
            setcolor(15);
            outtextxy(x0 + 8 * cursor, 310, "_");
        } else if (key == KEY_BACKSPACE) {
            setcolor(9);
            outtextxy(x, 310, "_");
            // The cursor steps back before the cell is cleared, so the character before it goes;
            // at place 0 it is place 0 itself that is cleared.
            if (cursor > 0) cursor--;
            x = x0 + 8 * cursor;
            outtextxy(x, 309, cell[cursor]);
            std::strcpy(cell[cursor], " ");
            setcolor(15);
            if (answer[cursor] != ' ') {
                outtextxy(x, 309, "-");
                std::strcpy(cell[cursor], "-");
            }
            outtextxy(x, 310, "_");
        } else if (key >= 0 && key <= 94) {
            setcolor(9);
            outtextxy(x, 310, "_");
            outtextxy(x, 309, "-");
            outtextxy(x, 309, cell[cursor]);
            setcolor(15);
            // A key typed on a space is dropped, but the cursor still moves on: the player types
            // the space or steps over it with the right arrow.
            if (answer[cursor] != ' ') {
                outtextxy(x, 309, char_str[key]);
                std::strcpy(cell[cursor], char_str[key]);
            }
            if (cursor < last) cursor++;
            outtextxy(x0 + 8 * cursor, 310, "_");
        } else if (key == KEY_ENTER) {
            break;
        }
    }

    // Judge the answer: the first character of every cell, against the
    // answer without regard to case.
    setcolor(9);
    outtextxy(x0 + 8 * cursor, 310, "_");
    char guess[43];
    // A place not typed in still holds its dash, so an unfinished guess fails, unless the answer
    // has a dash there too.
    for (int i = 0; i < length; i++) guess[i] = cell[i][0];
    guess[length] = 0;
    bool right = same_text(guess, answer);
    outtextxy(164, 333, prompt);
    setcolor(15);
    const char *message =
        right ? "Congratulations.  You are correct." : "Sorry.  You are incorrect.";
    int mx = right ? 180 : 212;
    outtextxy(mx, 333, message);
    speak(message);
    plat_delay(3000);
    timer_clear();
    narrate_screen(narr_screen::board);
    setcolor(9);
    // The cells still hold what was typed, so drawing them in colour 9 takes the guess off the
    // screen.
    for (int i = 0; i < length; i++) outtextxy(x0 + 8 * i, 309, cell[i]);
    outtextxy(mx, 333, message);
    return right ? 1 : 0;
}
