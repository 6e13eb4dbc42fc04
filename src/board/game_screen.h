// The game screen, the scores and the set-up of each new board.
#pragma once

void setup_board();
void draw_game_screen(int bonus);
void show_players(int colour);
void show_round_and_square();
void score_square(int n);
void add_points(int colour);
