// The EGA's 6-bit palette values as 8-bit red, green and blue.
#include "platform/common/ega_colour.h"

void ega_value_rgb(uint8_t value, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(((value >> 2) & 1) * 0xAA + ((value >> 5) & 1) * 0x55);
    rgb[1] = static_cast<uint8_t>(((value >> 1) & 1) * 0xAA + ((value >> 4) & 1) * 0x55);
    rgb[2] = static_cast<uint8_t>((value & 1) * 0xAA + ((value >> 3) & 1) * 0x55);
}
