// Indexed PNG pictures of the 640 x 350 screen, coloured through the EGA
// palette registers.
#pragma once
#include <cstdint>

// The RGB of a 6-bit EGA colour value: bits 0 and 3 blue, 1 and 4 green,
// 2 and 5 red, the low bit at two thirds (0xAA) and the high bit at one third
// (0x55) of full intensity.
void ega_value_rgb(uint8_t value, uint8_t rgb[3]);

// Writes an 8-bit indexed PNG of width x height colour indexes (0-15) with a
// 16-entry palette taken from the palette registers. False on any failure.
bool png_write_indexed(const char *path, const uint8_t *pixels, int width, int height,
                       const uint8_t palette_regs[16]);
