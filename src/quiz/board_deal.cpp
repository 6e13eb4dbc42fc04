// placeholder bodies until this module is written
#include "quiz/board_deal.h"

void deal_board(uint8_t) {}
