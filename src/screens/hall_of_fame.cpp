// placeholder bodies until this module is written
#include "screens/hall_of_fame.h"

int hall_of_fame() { return 0; }
