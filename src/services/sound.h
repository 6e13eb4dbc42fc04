// Speaker effects, the title tune and the voice and sound keys.
#pragma once
#include <cstdint>

void speaker_on();
void speaker_off();
void speaker_tone(uint16_t divisor);
void board_sweep();
void lose_turn_glide();
void free_card_buzz();
void start_title_tune();
void title_tune_tick();
void save_tick_vector();
void restore_tick_vector();
int option_key(int code);
