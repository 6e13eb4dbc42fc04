// placeholder bodies until this module is written
#include "board/board_draw.h"

void open_square(int) {}
void show_square_kind(int, int) {}
void show_square_letter(int) {}
void shift_letter_rows(int) {}
void letter_sparkle(int) {}
void draw_fillin_blanks() {}
void clear_fillin() {}
void show_puzzle_labels(int, int) {}
void draw_player_panels(int) {}
