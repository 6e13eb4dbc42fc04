// placeholder bodies until this module is written
#include "services/screen.h"

int open_graphics() { return 0; }
void setcolor(int) {}
void outtextxy(int, int, const char *) {}
void prime_text() {}
void ega_xor_mode() {}
void ega_and_mode() {}
void set_palette_register(int, int) {}
