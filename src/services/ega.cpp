// placeholder bodies until this module is written
#include "services/ega.h"

// Defines the drawing calls with empty bodies, so a call returns without touching the screen, and
// letter_glyphs with all of its bytes zero.
void ega_span(int, int, int, int, int, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void ega_fill_box(int, int, int, int, int) {}
void ega_panel(int, int, int, int, int, int) {}
void ega_square_frame(int, int, int, int, uint8_t) {}
void ega_square_cursor(int, int) {}
void ega_plot(int, int, int) {}
void ega_byte(int, int, int, uint8_t) {}
void ega_glyph(int, int, int, int) {}
const uint8_t letter_glyphs[28][24] = {};
