// The colours of the EGA's 6-bit palette values, shared by everything that
// shows the screen (the window, the page, screen pictures).
#pragma once
#include <cstdint>

// The RGB of a 6-bit EGA colour value: bits 0 and 3 blue, 1 and 4 green,
// 2 and 5 red, the low bit at two thirds (0xAA) and the high bit at one third
// (0x55) of full intensity.
void ega_value_rgb(uint8_t value, uint8_t rgb[3]);
