// Rounds, players and squares.
#pragma once

int play_game();
int freeze_or_thaw(int n);
void thaw_board();
void take_free_card(int n);
void fill_in_letter(int n);
int end_game_prompt(int flag);
