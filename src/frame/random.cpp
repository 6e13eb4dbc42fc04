// placeholder bodies until this module is written
#include "frame/random.h"

void seed_random(uint32_t) {}
int next_random() { return 0; }
