// The game screen with its panels, the players' names and scores, the round
// and square counters, the score arithmetic and the set-up of each new board.
#include "board/game_screen.h"

#include <cstdio>

#include "board/board_draw.h"
#include "quiz/board_deal.h"
#include "quiz/picture_db.h"
#include "services/ega.h"
#include "services/narration.h"
#include "services/screen.h"
#include "services/sound.h"
#include "services/speech.h"
#include "state/game_state.h"

namespace {

// Draws the game screen and keeps scores and counters in step with the state. score_square turns a
// square's kind into square_points, and add_points adds that to the score of cur_player, so both
// globals must be set before it is called. Text is taken off by drawing the same string at the
// same place in colour 9, which is why the counters remember what they last showed. setup_board
// moves the game to its next board and can be called in mid-turn.
constexpr int32_t SCORE_CAP = 99999999;

// Where each player's score ends (its last digit) and where the name line is.
const screen_pos score_place[4] = {{88, 111}, {616, 111}, {88, 225}, {616, 225}};
const int name_base_x[4] = {16, 544, 16, 544};
const int name_y[4] = {87, 87, 201, 201};

void decimal(char *buf, size_t size, long value) { std::snprintf(buf, size, "%ld", value); }

}  // namespace

// Moves to the next board. play_game starts board_number at -1, so the first call makes it 0 and
// skips the opening, clearing and framing of squares that later boards need. Players see the
// number plus one.
void setup_board() {
    board_number = int8_t(board_number + 1);
    if (board_number != 0)
        for (int n = 1; n <= 100; n++)
            if (!square_is_closed(n)) open_square(n);

    char number[8];
    decimal(number, sizeof number, board_number + 1);
    setcolor(15);
    prime_text();
    if (cur_round <= num_rounds) {
        outtextxy(224, 309, "Setting up game board #");
        outtextxy(408, 309, number);
        speak("Setting up game board #");
        speak(number);
        speak(".");
    }
    outtextxy(248, 333, "One moment please.");
    speak("One moment please.");
    if (board_number != 0) clear_fillin();

    deal_board(uint8_t(board_number));

    if (board_number != 0)
        for (int n = 1; n <= 100; n++) ega_square_frame(square_pos[n].x, square_pos[n].y, 13, 5, 1);
    draw_fillin_blanks();
    show_puzzle_labels(0, 0);
    show_puzzle_labels(1, 0);

    // The same strings in colour 9 wipe the message now that the board is ready.
    setcolor(9);
    prime_text();
    outtextxy(224, 309, "Setting up game board #");
    outtextxy(408, 309, number);
    outtextxy(248, 333, "One moment please.");
}

void draw_game_screen(int bonus) {
    ega_fill_box(0, 0, 350, 80, 0);
    ega_fill_box(0, 0, 350, 80, 1);

    struct panel {
        int16_t x, y, rows, width;
        bool normal_only;
    };
    static const panel panels[] = {
        {8, 4, 21, 12, false},    {112, 4, 21, 12, true},   {256, 3, 21, 15, false},
        {434, 4, 21, 12, true},   {542, 4, 21, 12, false},  {8, 28, 21, 12, false},
        {300, 26, 19, 5, false},  {542, 28, 21, 12, false}, {8, 52, 21, 12, false},
        {112, 47, 26, 52, false}, {542, 52, 21, 12, false}, {112, 80, 190, 52, false},
        {8, 278, 21, 78, false},  {8, 302, 21, 78, false},  {8, 326, 21, 78, false},
    };
    // The bonus screen leaves out the ROUND and SQUARE panels, whose labels are skipped below as
    // well.
    for (const panel &p : panels)
        if (bonus == 0 || !p.normal_only) ega_panel(p.x, p.y, p.rows, p.width, 0, 8);

    draw_player_panels(bonus == 0 ? 4 : cur_player);
    board_sweep();
    show_players(bonus == 0 ? 0 : 15);

    setcolor(15);
    prime_text();
    outtextxy(28, 11, "PICTURE");
    outtextxy(555, 11, "FILL-IN");
    outtextxy(265, 10, "Quadrelle(tm)");
    if (bonus == 0) {
        outtextxy(121, 11, "ROUND:");
        outtextxy(441, 11, "SQUARE:");
    }
}

// Colour 0 is a request, not a colour: it draws every player in 15 and leaves cur_player at the
// last one. Another colour redraws the current player alone, and 12 also announces the turn.
void show_players(int colour) {
    int first = colour == 0 ? 0 : cur_player;
    int last = colour == 0 ? last_player : cur_player;
    int c = colour == 0 ? 15 : colour;
    setcolor(c);
    prime_text();
    for (int p = first; p <= last; p++) {
        // The name, less its trailing blanks, is centred in an 80-pixel field.
        int k = 0;
        // k ends at the last character that is not blank. ANN gives k = 2, a width of 24 and an
        // offset of (80 - 24) / 2 = 28. A blank name counts as one character.
        for (int i = 0; i < 10; i++)
            if (player_name[p][i] != ' ' && player_name[p][i] != 0) k = i;
        outtextxy(name_base_x[p] + (80 - 8 * (k + 1)) / 2, name_y[p], player_name[p]);
        if (colour == 0) cur_player = uint8_t(p);
        // add_points is used here just to draw the score; a value left from an earlier square
        // would be added again.
        square_points = 0;
        add_points(c);
        if (colour == 12) {
            speak(player_name[p]);
            speak(",It is now your  turn.");
        }
    }
}

namespace {

// Two digits start 8 pixels further left, so the units stay in one column: 9 at x1, 10 at x1 - 8.
// one_digit keeps that choice for the next wipe. shown has 4 bytes, enough for three digits.
void show_counter(char *shown, uint8_t &one_digit, int value, int x1, int y, bool last) {
    setcolor(last ? 12 : 15);
    prime_text();
    decimal(shown, 4, value);
    one_digit = value < 10;
    outtextxy(one_digit ? x1 : x1 - 8, y, shown);
}

}  // namespace

void show_round_and_square() {
    setcolor(9);
    prime_text();
    // The old values must be wiped before show_counter overwrites the strings and flags that say
    // what was drawn and where.
    outtextxy(round_one_digit ? 192 : 184, 11, round_shown);
    outtextxy(square_one_digit ? 512 : 504, 11, square_shown);
    show_counter(round_shown, round_one_digit, cur_round, 192, 11, cur_round == num_rounds);
    show_counter(square_shown, square_one_digit, cur_turn, 512, 11,
                 cur_turn == questions_per_round);
    if (cur_round == num_rounds && cur_turn == 1) {
        speak("this is the last round ");
        speak(player_name[cur_player]);
        speak(".");
    }
    if (cur_turn == questions_per_round) {
        speak("this is your last turn in this round ");
        speak(player_name[cur_player]);
        speak(".");
    }
    narrate_board();
}

// Kinds 1 to 14 have fixed worths, so kind 11 gives 20. Double adds the score once more and triple
// adds it twice, which makes 100 into 200 or 300. Other kinds add 0.
void score_square(int n) {
    static const int32_t worth[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50, 100, 500};
    int kind = square_kind[n];
    if (kind >= 1 && kind <= 14)
        square_points = worth[kind];
    else if (kind == KIND_TRIPLE)
        square_points = 2 * player_score[cur_player];
    else if (kind == KIND_DOUBLE)
        square_points = player_score[cur_player];
    else
        square_points = 0;
    add_points(12);
}

void add_points(int colour) {
    setcolor(colour);
    prime_text();
    int32_t old_score = player_score[cur_player];
    // Summed in 64 bits, so that the cap is applied before the value goes back to 32 bits.
    int64_t sum = int64_t(old_score) + square_points;
    int32_t new_score = sum > SCORE_CAP ? SCORE_CAP : int32_t(sum);
    player_score[cur_player] = new_score;

    // The digits from the right, as many as the new score has.
    char old_digit[8], new_digit[8];
    int digits = 0;
    int32_t o = old_score, v = new_score;
    // Runs at least once, so a score of 0 shows one digit. The cap keeps the score within the
    // eight entries. Old digits are padded with 0: 950 to 1025 pairs 0950 with 1025.
    do {
        old_digit[digits] = char('0' + (o > 0 ? o % 10 : 0));
        new_digit[digits] = char('0' + v % 10);
        o /= 10;
        v /= 10;
        digits++;
    } while (v > 0 && digits < 8);

    speaker_on();
    speaker_tone(600);
    int x = score_place[cur_player].x, y = score_place[cur_player].y;
    int j = 0;
    for (int i = 0; i < digits; i++) {
        char text[2] = {old_digit[i], 0};
        setcolor(9);
        outtextxy(x - 8 * j, y, text);
        text[0] = new_digit[i];
        setcolor(colour);
        outtextxy(x - 8 * j, y, text);
        j++;
        // j counts columns and i digits, since commas take a column too. For 1025 the digits 5, 2,
        // 0 stand at x, x - 8 and x - 16, the comma at x - 24 and the 1 at x - 32. No comma is
        // drawn without a digit to its left.
        if ((i == 2 || i == 5) && i + 1 < digits) {
            outtextxy(x - 8 * j, y, ",");
            j++;
        }
    }
    speaker_off();
    // The difference is what was really added, which at the cap is less than square_points.
    narrate_points(cur_player, new_score - old_score);
}
