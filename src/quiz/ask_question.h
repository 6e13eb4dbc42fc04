// Asking a question against the clock.
#pragma once
#include <cstdint>

int ask_question(int square);
int offer_free_card();
void timer_start(int seconds);
void timer_tick();
// One look at the clock: when a new second has begun since t0, count it down
// and move t0 on. True when the clock has just run out.
bool timer_ran_out(int32_t &t0);
void timer_clear();
void time_up();
void press_any_key_prompt(int colour);
