// The random square selection and the puzzle keys.
#pragma once
#include <cstdint>

// What select_square gives when it finds no square to play: every square
// closed, or none open (the board froze).
constexpr uint8_t SELECT_ALL_CLOSED = 254;
constexpr uint8_t SELECT_NONE_OPEN = 255;

// A square to play, 0 when the player's turn ends, or one of the above.
uint8_t select_square();
uint8_t puzzle_key(int code);
