// All of the game's state, in one place. Every subsystem reads and writes
// these variables directly; reset_game_state() puts them back to their values
// at program start (tests use it between runs).
#pragma once
#include <cstdint>

// ---- set-up values (the set-up screen writes them before every game) ------
extern uint8_t num_rounds;           // 1-50
extern uint8_t questions_per_round;  // 1-25
extern uint8_t last_player;          // number of players minus one
extern char player_name[4][11];

// ---- options and services -------------------------------------------------
extern uint8_t sound_on;        // 1 at start
extern uint8_t voice_on;        // set to 1 at start-up
extern uint8_t speech_present;  // the synthesizer was found
extern uint8_t tune_installed;  // the title tune is on the timer tick
extern uint8_t speaker_port_saved;
extern uint8_t *picture_buf;  // 36000 bytes: 100 tiles of 360 bytes
extern char char_str[95][2];  // one-character strings by key code

// ---- players --------------------------------------------------------------
extern int32_t player_score[4];
extern uint8_t free_cards[4];
extern uint8_t winners[4];  // 255 = empty slot
extern char puzzle_label[4][11];

// ---- progress counters ----------------------------------------------------
extern uint8_t cur_round;
extern uint8_t cur_player;
extern uint8_t cur_turn;
extern int8_t board_number;  // -1: no board of this game yet
extern int32_t square_points;
extern uint8_t timer_seconds;
extern uint32_t turns_ended;  // in this run, for the machine (state_hash.h)

// ---- the board (101 entries; entry 0 belongs to no square) ----------------
extern int8_t square_state[101];
extern int8_t square_kind[101];
extern int8_t square_letter[101];
extern int8_t square_letter_pos[101];
// Cell corners: 1-100 the board squares, 101-104 the free-card markers.
struct screen_pos {
    int16_t x, y;
};
extern screen_pos square_pos[105];
constexpr int FREE_CARD_POS = 101;  // square_pos[FREE_CARD_POS + p]

// ---- puzzle data of the current board -------------------------------------
extern char picture_answer[31];
extern char fillin_answer[31];
extern int16_t fillin_x;
extern uint8_t fillin_revealed;

// ---- question slots of the current board ----------------------------------
extern char question_text[80][77];
extern char answer_text[4][80][40];
extern char question_speech[80][77];
extern char answer_speech[4][80][40];

// ---- recently used pictures and phrases (kept for the whole run) ----------
extern uint8_t recent_pictures[20];
extern uint8_t recent_picture_count;
extern uint8_t recent_fillins[20];
extern uint8_t recent_fillin_count;

// ---- the round and square counters: what they last showed, and whether it
// had one digit (a one-digit number stands 8 pixels further right) -----------
extern char round_shown[4];
extern uint8_t round_one_digit;
extern char square_shown[4];
extern uint8_t square_one_digit;

// ---- title tune -----------------------------------------------------------
extern uint8_t tune_tick_count;
extern uint8_t tune_note;

// ---- machine state kept by the services ----------------------------------
// The interrupt vectors the game changes, as stand-ins: the critical-error
// vector 0x24 and the timer-tick vector 0x1C.
using vector_t = void (*)();
extern int (*critical_vector)();        // 0x24: nullptr is the system's own
extern int (*saved_critical_vector)();  // as it was before start-up
extern vector_t saved_tick_vector;      // 0x1C as it was before the title tune
// The graphics state: text colour, drawing function, the 8 x 8 text font
// (glyphs of ASCII 32-126, one byte a row, bit 0x80 leftmost).
constexpr uint8_t EGA_FUNC_XOR = 0x18;
constexpr uint8_t EGA_FUNC_AND = 0x08;
extern uint8_t text_colour;
extern uint8_t ega_function;  // EGA_FUNC_XOR or EGA_FUNC_AND
extern uint8_t text_font[95][8];
// The random generator's state.
extern uint32_t random_state;

// ---- square states and the tests on them ----------------------------------
constexpr int8_t STATE_OPEN_SPECIAL = -1;  // 255
constexpr int8_t STATE_CLOSED = -2;        // 254
constexpr int8_t STATE_BONUS_DESELECTED = 100;
constexpr int8_t STATE_BONUS_SELECTED = 105;
inline bool square_is_open(int n) { return square_state[n] >= STATE_OPEN_SPECIAL; }
inline bool square_is_closed(int n) { return square_state[n] == STATE_CLOSED; }
inline bool square_is_frozen(int n) { return square_state[n] < -20; }

// Square kinds.
enum : int8_t {
    KIND_TRIPLE = 15,
    KIND_DOUBLE = 16,
    KIND_FREE = 17,
    KIND_FREEZE = 18,
    KIND_THAW = 19,
    KIND_LOSE_TURN = 20,
    LABEL_FROZEN = 21,
};

// Everything back to its value at program start (picture_buf stays).
void reset_game_state();
// Fills square_pos with the board and free-card marker positions.
void init_square_pos();
