// Indexed PNG pictures of the 640 x 350 screen, coloured through the EGA
// palette registers.
#pragma once
#include <cstdint>

#include "platform/common/ega_colour.h"

// Writes an 8-bit indexed PNG of width x height colour indexes (0-15) with a
// 16-entry palette taken from the palette registers. False on any failure.
bool png_write_indexed(const char *path, const uint8_t *pixels, int width, int height,
                       const uint8_t palette_regs[16]);
