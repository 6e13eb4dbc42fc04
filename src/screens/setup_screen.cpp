// placeholder bodies until this module is written
#include "screens/setup_screen.h"

void setup_game() {}
