// placeholder bodies until this module is written
#include "screens/bonus_round.h"

void bonus_round() {}
