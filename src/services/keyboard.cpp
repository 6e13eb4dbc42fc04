// The key reader: the console's bytes become the game's key codes, and F9 and
// F10 switch voice and sound wherever a key is read.
#include "services/keyboard.h"

#include "platform/platform.h"
#include "services/sound.h"

namespace {

// Every code the reader returns goes to the trace of a test run.
int traced(int code) {
    plat_trace_key(code);
    return code;
}

}  // namespace

// Esc 200, Enter 215, Backspace 216, extended keys through
// get_extended_key, any other character c as c - 32.
int get_key(uint8_t flush_first) {
    if (flush_first == 1) plat_clear_typeahead();
    int c = plat_getch();
    if (c == 27) return traced(KEY_ESC);
    if (c == 13) return traced(KEY_ENTER);
    if (c == 8) return traced(KEY_BACKSPACE);
    if (c == 0) return traced(get_extended_key());
    return traced(c - 32);
}

// The scan code after a 0 byte: F1-F10 201-210, the arrows 211-214, anything
// else 0. F9 and F10 act before their code is returned.
int get_extended_key() {
    int s = plat_getch();
    if (s >= 0x3B && s <= 0x42) return 201 + (s - 0x3B);
    if (s == 0x43) {
        option_key(KEY_F9);
        return KEY_F9;
    }
    if (s == 0x44) {
        option_key(KEY_F10);
        return KEY_F10;
    }
    if (s == 0x4B) return KEY_LEFT;
    if (s == 0x4D) return KEY_RIGHT;
    if (s == 0x48) return KEY_UP;
    if (s == 0x50) return KEY_DOWN;
    return 0;
}

uint8_t key_waiting() { return plat_kbhit() ? 255 : 0; }

// Every waiting key is read and dropped, so a waiting F9 or F10 still acts.
void flush_keys() {
    plat_flush_begin();
    while (key_waiting() == 255) get_key(0);
    plat_flush_end();
}
