// placeholder bodies until this module is written
#include "quiz/ask_question.h"

int ask_question(int) { return 0; }
int offer_free_card() { return 0; }
void timer_start(int) {}
void timer_tick() {}
void timer_clear() {}
void time_up() {}
void press_any_key_prompt(int) {}
