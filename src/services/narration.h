// The listening mode: what a sighted player notices, said in words after the
// game's own speech, and the answers to the "where are we" and "say again"
// keys. Every call does nothing while the mode is off, so the game runs and
// speaks exactly as without it.
#pragma once
#include <cstdint>

enum class narr_screen : uint8_t { title, setup, board, question, puzzle, bonus, hall };

// Takes the keys of the listening mode (once, at start-up).
void narration_start();
// The screen the game is on now, for "where are we".
void narrate_screen(narr_screen screen);

// ---- the board ----
void narrate_board();                         // a new board was dealt
void narrate_turn();                          // whose turn it is, with the round
void narrate_square(int s);                   // the cursor stopped on square s
void narrate_offer(int slot, int candidate);  // the answer now offered (not said)
void narrate_answer(int slot, int candidate, bool right, bool timed_out);
void narrate_points(int player, int32_t points);
void narrate_free_card(bool taken);
void narrate_frozen(int count, bool game_over);
void narrate_thaw();
void narrate_letter(int s);       // a letter fell into the phrase
void narrate_puzzle(int puzzle);  // the answer to a puzzle is typed now

// ---- the screens around the game ----
void narrate_setup_field(int field, const char *value, int place);
void narrate_bonus_count(int chosen);
void narrate_winners();
void narrate_hall(const char *table);
