// placeholder bodies until this module is written
#include "services/title_screen.h"

void title_screen() {}
int title_wait() { return 0; }
