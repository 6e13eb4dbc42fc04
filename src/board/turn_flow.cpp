// placeholder bodies until this module is written
#include "board/turn_flow.h"

int play_game() { return 0; }
int freeze_or_thaw(int) { return 0; }
void thaw_board() {}
void take_free_card(int) {}
void fill_in_letter(int) {}
int end_game_prompt(int) { return 0; }
