// Asking a question: the question with one of its candidate answers, Y or N
// against the 20-second clock, and the free card that can save a miss. Also
// the answer clock the puzzles share and the "Press any key" prompt.
#include "quiz/ask_question.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "quiz/question_db.h"
#include "services/ega.h"
#include "services/keyboard.h"
#include "services/narration.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/speech.h"
#include "state/game_state.h"

namespace {

// A slower answer clock (a listening aid): when its last second began.
uint64_t slow_second_from;

// Characters are 8 pixels wide on a 640-pixel row: the 34-character Y/N prompt takes 272, so it
// would start at (640 - 272) / 2 = 184, the x written out for it below.
int centred(const char *s) { return (640 - 8 * int(std::strlen(s))) / 2; }

// The clock's seconds as the game writes them (no leading zero).
void write_seconds(int x, int seconds) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", seconds);
    outtextxy(x, 32, digits);
}

}  // namespace

// Returns 1 for a right verdict or a miss saved by a free card, otherwise 0. The square must still
// hold a question: its state is used unchecked as the slot into the question and answer tables.
int ask_question(int square) {
    int slot = square_state[square];
    const char *question = question_text[slot];
    const char *const prompt = "Is the above answer correct (Y/N)?";

    timer_start(20);
    setcolor(15);
    prime_text();
    outtextxy(centred(question), 285, question);
    speak(question_speech[slot]);

    // Candidate 0 is the correct answer and 1 to 3 are wrong ones; every verdict below rests on c
    // == 0.
    int c = roll(4) - 1;
    // Wrong candidates already turned down; 255 marks a free entry, which no candidate number can
    // equal.
    uint8_t offered[3] = {uint8_t(c), 255, 255};
    // Keys typed before the candidate is shown must not count as an answer to it.
    flush_keys();
    outtextxy(centred(answer_text[c][slot]), 309, answer_text[c][slot]);
    speak("is it ");
    speak(answer_speech[c][slot]);
    narrate_offer(slot, c);
    outtextxy(184, 333, prompt);

    int result = 0;
    bool timed_out = false;
    // Taken after the question and candidate are spoken, so at normal speed that time costs the
    // player nothing.
    int32_t t0 = plat_time();
    for (;;) {
        // The clock is looked at before the keyboard, so a key still waiting when the last second
        // goes is not judged.
        if (timer_ran_out(t0)) {
            timed_out = true;
            result = 0;
            break;
        }
        if (!key_waiting()) continue;
        int key = get_key(0);
        if (is_no_key(key)) {
            // N to the correct answer is a miss; N to a wrong one scores nothing and only brings
            // the next candidate.
            if (c == 0) {
                result = 0;
                break;
            }
            // Drawing the same text again in colour 9 erases it; the old candidate must go before
            // c changes.
            setcolor(9);
            prime_text();
            outtextxy(centred(answer_text[c][slot]), 309, answer_text[c][slot]);
            bool again;
            // This ends because three wrong candidates at most are ever turned down: after 2, 3
            // and 1 only 0 is left, and either key on 0 leaves the outer loop.
            do {
                c = roll(4) - 1;
                again = c == offered[0] || c == offered[1] || c == offered[2];
            } while (again);
            for (auto &entry : offered)
                if (entry == 255) {
                    entry = uint8_t(c);
                    break;
                }
            setcolor(15);
            prime_text();
            flush_keys();
            outtextxy(centred(answer_text[c][slot]), 309, answer_text[c][slot]);
            speak("is it ");
            speak(answer_speech[c][slot]);
            narrate_offer(slot, c);
        } else if (is_yes_key(key)) {
            result = c == 0 ? 1 : 0;
            break;
        }
    }

    // The prompt is erased first because the verdict, or the time-up message, goes on the same
    // row, 333.
    setcolor(9);
    prime_text();
    outtextxy(centred(question), 285, question);
    outtextxy(centred(answer_text[c][slot]), 309, answer_text[c][slot]);
    outtextxy(184, 333, prompt);

    if (!timed_out) {
        setcolor(15);
        if (result == 1) {
            outtextxy(288, 333, "Correct!");
            speak("Yes!  You are correct.");
        } else {
            outtextxy(280, 333, "Incorrect.");
            speak("Sorry, you are incorrect.");
        }
        plat_delay(2000);
        setcolor(9);
        if (result == 1)
            outtextxy(288, 333, "Correct!");
        else
            outtextxy(280, 333, "Incorrect.");
    } else {
        time_up();
    }
    narrate_answer(slot, c, result == 1, timed_out);
    timer_clear();

    // A timeout counts as a miss here too, so the card can save it; the caller then sees 1, as for
    // a right answer.
    if (result == 0 && offer_free_card() == 1) {
        result = 1;
        const char *correct = answer_text[0][slot];
        setcolor(15);
        prime_text();
        outtextxy(236, 285, "The correct answer is ");
        outtextxy(centred(correct), 309, correct);
        speak("The correct answer is ");
        speak(answer_speech[0][slot]);
        plat_delay(4000);
        setcolor(9);
        outtextxy(236, 285, "The correct answer is ");
        outtextxy(centred(correct), 309, correct);
    }
    return result;
}

// Returns 1 only when a card was spent. The answer clock is not looked at here, so the player may
// take any time; keys other than Y and N are ignored.
int offer_free_card() {
    if (free_cards[cur_player] == 0) return 0;
    const char *const prompt = "Do you want to use your free card (Y/N)?";
    setcolor(15);
    prime_text();
    outtextxy(160, 333, prompt);
    speak("Do you want to use your free card?");
    int key;
    do {
        key = get_key(1);
    } while (!is_yes_key(key) && !is_no_key(key));
    setcolor(9);
    outtextxy(160, 333, prompt);
    if (is_no_key(key)) return 0;
    const screen_pos &marker = square_pos[FREE_CARD_POS + cur_player];
    ega_square_frame(marker.x, marker.y, 9, 9, 1);
    free_cards[cur_player]--;
    return 1;
}

// Any value but 20 starts a 30-second clock.
void timer_start(int seconds) {
    if (plat_answer_clock_ms() != 1000) slow_second_from = plat_millis();
    setcolor(15);
    prime_text();
    if (seconds == 20) {
        outtextxy(304, 32, ":20");
        timer_seconds = 20;
    } else {
        outtextxy(304, 32, ":30");
        timer_seconds = 30;
    }
}

// One second off the clock, with a click while the digits are redrawn. From
// ":09" on only the units digit changes; the tens "0" stays until cleared.
void timer_tick() {
    if (sound_on == 1) speaker_on();
    speaker_tone(15000);
    setcolor(9);
    prime_text();
    // Going from 10 to 9 replaces both digits, leaving "0" at 312 and the units at 320. Later
    // ticks touch only 320, while 20 to 19 redraws the pair at 312.
    if (timer_seconds == 10) {
        outtextxy(312, 32, "10");
        setcolor(15);
        prime_text();
        outtextxy(312, 32, "09");
        timer_seconds = 9;
    } else {
        write_seconds(timer_seconds >= 10 ? 312 : 320, timer_seconds);
        setcolor(15);
        prime_text();
        timer_seconds--;
        write_seconds(timer_seconds >= 10 ? 312 : 320, timer_seconds);
    }
    speaker_off();
}

bool timer_ran_out(int32_t &t0) {
    if (int ms = plat_answer_clock_ms(); ms != 1000) {
        // The player asked for a slower clock, or none.
        if (ms == 0 || plat_millis() - slow_second_from < uint64_t(ms)) return false;
        // Moves on by one period, not to the present, so lateness carries over: at 2000 ms a
        // second, a look after 4500 takes one off, the next look another, and 500 remain.
        slow_second_from += uint64_t(ms);
        timer_tick();
        return timer_seconds == 0;
    }
    // At normal speed a look takes off one second at most, however far the time has moved since
    // t0.
    if (plat_time() == t0) return false;
    t0 = plat_time();
    timer_tick();
    return timer_seconds == 0;
}

// Erases by redrawing what is on show, so timer_seconds must still be the value last drawn; below
// 10 that includes the tens "0".
void timer_clear() {
    setcolor(9);
    prime_text();
    outtextxy(304, 32, ":");
    if (timer_seconds >= 10) {
        write_seconds(312, timer_seconds);
    } else {
        outtextxy(312, 32, "0");
        write_seconds(320, timer_seconds);
    }
    setcolor(15);
    prime_text();
}

void time_up() {
    if (sound_on == 1) {
        speaker_on();
        speaker_tone(20000);
        plat_delay(2000);
        speaker_off();
    }
    setcolor(15);
    outtextxy(228, 333, "Sorry, your time is up.");
    speak("Sorry, your time is up.");
    plat_delay(2000);
    setcolor(9);
    outtextxy(228, 333, "Sorry, your time is up.");
}

// Colour 15 shows and speaks the prompt; a second call with 9 erases it silently.
void press_any_key_prompt(int colour) {
    setcolor(colour);
    prime_text();
    outtextxy(220, 333, "Press any key to continue.");
    if (colour == 15) speak("Press any key to continue.");
}
