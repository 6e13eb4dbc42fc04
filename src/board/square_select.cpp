// placeholder bodies until this module is written
#include "board/square_select.h"

uint8_t select_square() { return 0; }
uint8_t puzzle_key(int) { return 0; }
