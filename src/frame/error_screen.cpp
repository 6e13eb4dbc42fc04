// placeholder bodies until this module is written
#include "frame/error_screen.h"

void error_screen(uint8_t) {}
