// placeholder bodies until this module is written
#include "quiz/picture_db.h"

void load_picture(int) {}
void decode_labels(int) {}
