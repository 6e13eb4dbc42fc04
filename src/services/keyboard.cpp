// placeholder bodies until this module is written
#include "services/keyboard.h"

int get_key(uint8_t) { return 0; }
int get_extended_key() { return 0; }
uint8_t key_waiting() { return 0; }
void flush_keys() {}
