// Direct drawing into the EGA screen with the XOR and AND rules.
#pragma once
#include <cstdint>

// Declares the direct drawing calls and a table of 28 glyphs of 24 bytes each. A width_bytes of 1
// spans eight pixels, so the title screen's box of height 350 and width 80 covers 640 by 350.
extern const uint8_t letter_glyphs[28][24];

void ega_span(int x, int y, int colour_a, int colour_b, int colour_mid, uint8_t first_a,
              uint8_t first_b, uint8_t last_a, uint8_t last_b, uint8_t inner);
void ega_fill_box(int x, int y, int height, int width_bytes, int colour);
void ega_panel(int x, int y, int rows, int width_bytes, int frame_colour, int fill_colour);
void ega_square_frame(int x, int y, int fill_colour, int edge_colour, uint8_t animate);
void ega_square_cursor(int x, int y);
void ega_plot(int x, int y, int colour);
void ega_byte(int x, int y, int colour, uint8_t mask);
void ega_glyph(int x, int y, int colour, int glyph);
