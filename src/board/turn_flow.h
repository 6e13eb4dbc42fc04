// Rounds, players and squares.
#pragma once

int play_game();
// The rounds of a game on the board as it stands: play_game after it has
// drawn the game screen and set up the first board. Same results.
int play_rounds();
int freeze_or_thaw(int n);
void thaw_board();
void take_free_card(int n);
void fill_in_letter(int n);
int end_game_prompt(int flag);
