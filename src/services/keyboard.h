// Key reading: every key comes back as the game's one-byte key code.
#pragma once
#include <cstdint>

enum : int {
    KEY_ESC = 200,
    KEY_F1 = 201,
    KEY_F2 = 202,
    KEY_F9 = 209,
    KEY_F10 = 210,
    KEY_LEFT = 211,
    KEY_RIGHT = 212,
    KEY_UP = 213,
    KEY_DOWN = 214,
    KEY_ENTER = 215,
    KEY_BACKSPACE = 216,
};
// Typed letters: y 89, Y 57, n 78, N 46.
inline bool is_yes_key(int k) { return k == 89 || k == 57; }
inline bool is_no_key(int k) { return k == 78 || k == 46; }

int get_key(uint8_t flush_first);
int get_extended_key();
uint8_t key_waiting();  // 255 or 0
void flush_keys();
