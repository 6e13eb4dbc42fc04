// The graphics screen: opening it, the palette, text output in the 8 x 8 font.
#pragma once
#include <cstdint>

// Opens the 640 x 350 x 16 screen and loads the font from EGAVGA.BGI.
// Returns 0 on success, any other value on failure (the graphresult).
int open_graphics();
void setcolor(int colour);
void outtextxy(int x, int y, const char *s);
void prime_text();
void ega_xor_mode();
void ega_and_mode();
// BIOS palette service: register 0-15 takes a 6-bit EGA value (the low six
// bits of value).
void set_palette_register(int reg, int value);
