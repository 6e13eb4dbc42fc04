// placeholder bodies until this module is written
#include "board/game_screen.h"

void setup_board() {}
void draw_game_screen(int) {}
void show_players(int) {}
void show_round_and_square() {}
void score_square(int) {}
void add_points(int) {}
