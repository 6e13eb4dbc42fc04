// placeholder bodies until this module is written
#include "quiz/fillin_db.h"

void place_fillin() {}
void load_fillin() {}
