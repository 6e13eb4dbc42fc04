// How the board and its squares look.
#pragma once

void open_square(int n);
void show_square_kind(int cell, int label);
void show_square_letter(int n);
void shift_letter_rows(int letter);
void letter_sparkle(int n);
void draw_fillin_blanks();
void clear_fillin();
void show_puzzle_labels(int panel, int erase);
void draw_player_panels(int player);
