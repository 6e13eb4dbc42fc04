// The random square selection and the puzzle keys.
#pragma once
#include <cstdint>

uint8_t select_square();
uint8_t puzzle_key(int code);
