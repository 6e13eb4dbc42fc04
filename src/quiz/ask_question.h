// Asking a question against the clock.
#pragma once

int ask_question(int square);
int offer_free_card();
void timer_start(int seconds);
void timer_tick();
void timer_clear();
void time_up();
void press_any_key_prompt(int colour);
