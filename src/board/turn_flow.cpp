// A whole game: rounds, players and squares, every square kind with its
// effect, freezing and thawing, the fill-in completion and the end prompt.
#include "board/turn_flow.h"

#include <cstring>

#include "board/board_draw.h"
#include "board/game_screen.h"
#include "board/square_select.h"
#include "platform/platform.h"
#include "quiz/ask_question.h"
#include "quiz/question_db.h"
#include "services/ega.h"
#include "services/keyboard.h"
#include "services/narration.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/speech.h"
#include "state/game_state.h"
#include "state/state_hash.h"

namespace {

// Set when the current player's turn was cut short.
uint8_t turn_over;
// Shared by the drawing, the speech and the wipe in colour 9, which must match the drawn text
// exactly.
const char turn_over_text[] = "Your turn is now over.";

void cover_square(int n) { ega_square_frame(square_pos[n].x, square_pos[n].y, 13, 5, 1); }

// The end of a game stopped by a frozen board: 2 to play again, 0 to leave.
int early_end() { return end_game_prompt(0) == 1 ? 2 : 0; }

// Plays square s by its kind. Returns 1 when the board froze (game over).
int play_square(int s) {
    // A square leaves play by becoming STATE_CLOSED. A wrong answer leaves its state alone, so it
    // can be chosen again.
    int kind = square_kind[s];
    show_square_kind(s, kind);
    narrate_square(s);
    switch (kind) {
        case KIND_LOSE_TURN:
            lose_turn_glide();
            // Without a free card given up here, the turn ends; the square is closed in both
            // cases.
            if (offer_free_card() == 0) turn_over = 1;
            square_state[s] = STATE_CLOSED;
            open_square(s);
            break;
        case KIND_FREE:
            free_card_buzz();
            // take_free_card opens the square itself, so this case has no open_square call.
            take_free_card(s);
            square_state[s] = STATE_CLOSED;
            break;
        case KIND_FREEZE:
        case KIND_THAW:
            if (freeze_or_thaw(s) == 1) return 1;
            square_state[s] = STATE_CLOSED;
            open_square(s);
            break;
        default:
            if (ask_question(s) == 1) {
                // Must come before fill_in_letter, which looks for letters on squares not yet
                // closed and would otherwise find this one.
                square_state[s] = STATE_CLOSED;
                score_square(s);
                // -1 marks a square without a letter.
                if (square_letter[s] != -1) {
                    show_square_letter(s);
                    letter_sparkle(s);
                    fill_in_letter(s);
                }
                open_square(s);
            } else {
                cover_square(s);  // it stays in play for later turns
                turn_over = 1;
            }
            break;
    }
    return 0;
}

}  // namespace

// Returns 1 when the rounds are played out, 2 to play again after a frozen board and 0 to leave.
int play_game() {
    turn_over = 0;
    narrate_screen(narr_screen::board);
    draw_game_screen(0);
    // setup_board adds one, so the first board is number 0.
    board_number = -1;
    setup_board();
    return play_rounds();
}

// The loop counters are shared state: the counters on screen, the scoring and the puzzles read
// cur_round, cur_player and cur_turn while the loops run.
int play_rounds() {
    for (cur_round = 1; cur_round <= num_rounds; cur_round++) {
        for (cur_player = 0; cur_player <= last_player; cur_player++) {
            show_players(12);
            narrate_turn();
            plat_key_owner(cur_player);
            for (cur_turn = 1; cur_turn <= questions_per_round; cur_turn++) {
                show_round_and_square();
                uint8_t s = select_square();
                if (s == 0) {
                    turn_over = 1;
                } else if (s == SELECT_NONE_OPEN) {
                    return early_end();
                } else if (s == SELECT_ALL_CLOSED) {
                    // Every square is closed: the picture is offered by
                    // itself, and a new board follows whatever the answer.
                    uint8_t r = puzzle_key(KEY_F1);
                    // A result of 1 is left out because puzzle_key has then set up the new board
                    // already. turn_over stays 0, so the player goes on, with this pass counted as
                    // one of the turns.
                    if (r == 0 || r == 2) setup_board();
                } else if (play_square(s) == 1) {
                    return early_end();
                }

                turn_ended();
                // A turn that was cut short ends without a message. One that used up its questions
                // gets the message and a try at both puzzles.
                if (turn_over == 1 || cur_turn == questions_per_round) {
                    if (turn_over == 1) {
                        turn_over = 0;
                    } else {
                        setcolor(15);
                        prime_text();
                        outtextxy(232, 285, turn_over_text);
                        speak(turn_over_text);
                        // The results are ignored, as the turn is over anyway. The fill-in comes
                        // before the picture, because a solved picture replaces the board.
                        puzzle_key(KEY_F2);
                        puzzle_key(KEY_F1);
                        setcolor(9);
                        outtextxy(232, 285, turn_over_text);
                    }
                    break;
                }
            }
            show_players(15);
        }
    }
    return 1;
}

// Returns 1 when the board froze and the game is over. Square n itself is neither counted nor
// frozen, and play_square closes it after a return of 0.
int freeze_or_thaw(int n) {
    show_square_kind(n, square_kind[n]);
    plat_delay(1500);
    if (square_kind[n] == KIND_THAW) {
        thaw_board();
        return 0;
    }

    int others = 0;
    for (int m = 1; m <= 100; m++)
        if (m != n && square_is_open(m)) others++;

    // With fewer than five others, all of them are shown as frozen and the game ends. Their states
    // are left alone, since no more squares are played.
    if (others < 5) {
        for (int m = 1; m <= 100; m++) {
            if (m == n || !square_is_open(m)) continue;
            if (sound_on == 1) {
                speaker_on();
                speaker_tone(4000);
            }
            show_square_kind(m, LABEL_FROZEN);
            speaker_off();
            plat_delay(100);
        }
        narrate_frozen(others, true);
        return 1;
    }

    for (int i = 0; i < 5; i++) {
        int m;
        // At least five candidates exist here, so five draws can succeed. With exactly five, no
        // open square remains once n is closed, and the next select_square gives SELECT_NONE_OPEN.
        do m = roll(100);
        while (!square_is_open(m) || m == n);
        if (sound_on == 1) {
            speaker_on();
            speaker_tone(4000);
        }
        show_square_kind(m, LABEL_FROZEN);
        // Shifting by 100 keeps the former state inside the new value; thaw_board adds the 100
        // back.
        square_state[m] = int8_t(square_state[m] - 100);
        speaker_off();
        plat_delay(100);
    }
    narrate_frozen(5, false);
    return 0;
}

void thaw_board() {
    uint16_t divisor = 4500;
    for (int n = 1; n <= 100; n++) {
        if (!square_is_frozen(n)) continue;
        if (sound_on == 1) {
            speaker_on();
            // With sound on, the value falls by 80 for each thawed square: 4420, 4340, 4260.
            divisor = uint16_t(divisor - 80);
            speaker_tone(divisor);
        }
        square_state[n] = int8_t(square_state[n] + 100);
        // The frame covers the frozen label, so the square looks unplayed again.
        cover_square(n);
        speaker_off();
    }
    narrate_thaw();
}

void take_free_card(int n) {
    open_square(n);
    // A player holds at most one card; landing here with one already opens the square and adds
    // nothing.
    if (free_cards[cur_player] != 1) {
        free_cards[cur_player]++;
        show_square_kind(FREE_CARD_POS + cur_player, KIND_FREE);
        narrate_free_card(true);
    } else {
        narrate_free_card(false);
    }
}

void fill_in_letter(int n) {
    static const char done_text[] = "Congratulations.  You have completed the fill-in puzzle.";
    // The letter boxes are 16 pixels apart, so position 3 starts 48 pixels right of fillin_x.
    int box_x = fillin_x + 16 * square_letter_pos[n];
    ega_glyph(box_x, 54, 5, 27);
    ega_glyph(box_x, 54, 5, square_letter[n]);
    narrate_letter(n);
    // A frozen square is not closed, so a letter under it still keeps the puzzle unfinished.
    for (int m = 1; m <= 100; m++)
        if (!square_is_closed(m) && square_letter_pos[m] != -1) return;

    setcolor(15);
    prime_text();
    outtextxy(96, 333, done_text);
    speak(done_text);
    // The same bonus as for solving the fill-in with F2: 1000 on the first board, 2000 on the
    // second.
    square_points = int32_t(board_number + 1) * 1000;
    add_points(12);
    // From here on puzzle_key answers F2 with 1 at once, so the fill-in cannot be paid twice.
    fillin_revealed = 1;
    clear_fillin();
    plat_delay(2500);
    setcolor(9);
    prime_text();
    outtextxy(96, 333, done_text);
}

// Returns 1 for another game and 0 to leave. A flag of 0 adds the frozen-board message and moves
// the prompt from row 335 to 333.
int end_game_prompt(int flag) {
    setcolor(15);
    prime_text();
    // Keys still waiting from play must not answer the prompt.
    flush_keys();
    int y = 335;
    if (flag == 0) {
        static const char frozen_text[] = "The board has been frozen.  Game over.";
        outtextxy(168, 309, frozen_text);
        speak(frozen_text);
        y = 333;
    }
    outtextxy(24, y, "Thanks for playing.  Press <ENTER> to play again or any other key to exit.");
    speak("Thanks for playing.  Press enter to play again or any  other key to exit.");
    if (get_key(0) != KEY_ENTER) return 0;
    // Clears all four places whatever the number of players, so a larger next game finds no old
    // names, scores or cards.
    for (int i = 0; i < 4; i++) {
        std::memset(player_name[i], 0, sizeof player_name[i]);
        std::memset(puzzle_label[i], 0, sizeof puzzle_label[i]);
        player_score[i] = 0;
        free_cards[i] = 0;
        winners[i] = 255;
    }
    // After a full game cur_round is num_rounds + 1, and setup_board would leave out the board
    // number in its message.
    cur_round = 0;
    return 1;
}
