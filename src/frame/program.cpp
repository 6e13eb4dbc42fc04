// placeholder bodies until this module is written
#include "frame/program.h"
#include "platform/platform.h"

void init_program() {}
[[noreturn]] void fatal_exit() { for (;;) {} }
int critical_error_handler() { return 0; }
void save_critical_vector() {}
void restore_critical_vector() {}
void set_video_mode(uint8_t) {}
void set_palette() {}
void build_char_str() {}
int game_main() { return 0; }
