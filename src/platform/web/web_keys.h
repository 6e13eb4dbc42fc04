// The browser's keys as the PC keyboard names them: a keydown's
// KeyboardEvent.key and .code and its shift keys become the bytes DOS
// function 0x07 reads, a break, or the page's own full-screen switch.
// Plain C++, so it is tested apart from any browser.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/common/dos_keys.h"

enum class web_key_action : uint8_t {
    none,        // not the game's: the browser keeps it
    bytes,       // one or two bytes for the type-ahead buffer
    break_key,   // Ctrl+C or Ctrl+Break
    fullscreen,  // Alt+Enter
};

// *n gets the number of bytes (0-2) written to out for web_key_action::bytes.
web_key_action web_key_translate(std::string_view key, std::string_view code, pc_mods mods,
                                 uint8_t out[2], size_t *n);
