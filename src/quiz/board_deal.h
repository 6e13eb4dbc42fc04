// Dealing a new board.
#pragma once
#include <cstdint>

void deal_board(uint8_t number);
