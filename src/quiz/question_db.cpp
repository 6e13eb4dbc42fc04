// placeholder bodies until this module is written
#include "quiz/question_db.h"

int roll(int) { return 0; }
void load_questions() {}
