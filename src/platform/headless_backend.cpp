// placeholder: the headless backend is being written
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

// Answers the platform calls with no devices behind them: the frame and palette are plain arrays,
// the clock stands at 0 and no key arrives. Files opened by name and text for stdout do go through
// to the C library.
static uint8_t frame_buf[SCREEN_W * SCREEN_H];
static uint8_t palette[16];
bool plat_open_display() { return true; }
uint8_t *plat_frame() { return frame_buf; }
void plat_frame_changed() {}
// The mask keeps the index inside the 16 entries, so register 17 lands on entry 1; the getter
// masks the same way.
void plat_set_palette(int reg, uint8_t value) { palette[reg & 15] = value; }
uint8_t plat_get_palette(int reg) { return palette[reg & 15]; }
void plat_text_mode() {}
bool plat_kbhit() { return false; }
// No key can come, so waiting would hang; the process ends with code 0 instead.
uint8_t plat_getch() { std::exit(0); }
void plat_clear_typeahead() {}
void plat_flush_begin() {}
void plat_flush_end() {}
void plat_set_break_handler(void (*)()) {}
uint8_t plat_port61_read() { return 0; }
void plat_port61_write(uint8_t) {}
void plat_speaker_divisor(uint16_t) {}
static tick_handler_t tick;
// The handler is kept only so that the getter can hand it back.
void plat_set_tick_handler(tick_handler_t h) { tick = h; }
tick_handler_t plat_get_tick_handler() { return tick; }
void plat_delay(unsigned) {}
int32_t plat_time() { return 0; }
uint64_t plat_millis() { return 0; }
bool plat_seed_override(uint32_t *) { return false; }
bool plat_speech_available() { return false; }
void plat_speak(const char *) {}
FILE *plat_fopen(const char *name, const char *mode) { return std::fopen(name, mode); }
bool plat_replace_file(const char *, const char *, const uint8_t *, size_t) { return false; }
void plat_stdout(const char *text) { std::fputs(text, stdout); }
void plat_exit(int code) { std::exit(code); }
void headless_start(int, char **) {}
void plat_trace_text(int, int, int, const char *) {}
void plat_trace_key(int) {}
