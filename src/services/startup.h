// Start-up in order, the break handler and the exits of the program frame.
#pragma once
#include <cstdint>

void init_program();
[[noreturn]] void fatal_exit();
int critical_error_handler();
void save_critical_vector();
void restore_critical_vector();
void set_video_mode(uint8_t mode);
void set_palette();
void build_char_str();
