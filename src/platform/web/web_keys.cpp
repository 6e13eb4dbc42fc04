// The browser's key names and codes as the PC keyboard's keys.
#include "platform/web/web_keys.h"

namespace {

struct named_key {
    std::string_view key;
    pc_key plain;
    pc_key pad;  // the same key on the number pad with Num Lock off
};

constexpr named_key NAMED_KEYS[] = {
    {"Escape", pc_key::esc, pc_key::esc},
    {"Enter", pc_key::enter, pc_key::enter},
    {"Backspace", pc_key::backspace, pc_key::backspace},
    {"Tab", pc_key::tab, pc_key::tab},
    {"F1", pc_key::f1, pc_key::f1},
    {"F2", pc_key::f2, pc_key::f2},
    {"F3", pc_key::f3, pc_key::f3},
    {"F4", pc_key::f4, pc_key::f4},
    {"F5", pc_key::f5, pc_key::f5},
    {"F6", pc_key::f6, pc_key::f6},
    {"F7", pc_key::f7, pc_key::f7},
    {"F8", pc_key::f8, pc_key::f8},
    {"F9", pc_key::f9, pc_key::f9},
    {"F10", pc_key::f10, pc_key::f10},
    {"F11", pc_key::f11, pc_key::f11},
    {"F12", pc_key::f12, pc_key::f12},
    {"ArrowUp", pc_key::up, pc_key::pad_up},
    {"ArrowDown", pc_key::down, pc_key::pad_down},
    {"ArrowLeft", pc_key::left, pc_key::pad_left},
    {"ArrowRight", pc_key::right, pc_key::pad_right},
    {"Home", pc_key::home, pc_key::pad_home},
    {"End", pc_key::end, pc_key::pad_end},
    {"PageUp", pc_key::page_up, pc_key::pad_page_up},
    {"PageDown", pc_key::page_down, pc_key::pad_page_down},
    {"Insert", pc_key::insert, pc_key::pad_insert},
    {"Delete", pc_key::del, pc_key::pad_del},
};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

web_key_action web_key_translate(std::string_view key, std::string_view code, pc_mods mods,
                                 uint8_t out[2], size_t *n) {
    *n = 0;
    if (mods.alt && !mods.ctrl && key == "Enter") return web_key_action::fullscreen;
    // Ctrl+Break arrives as "Cancel" (or with the Pause key's code).
    if (mods.ctrl && (key == "Cancel" || code == "Pause" || key == "c" || key == "C"))
        return web_key_action::break_key;
    if (key.size() == 1) {
        char c = key[0];
        if (c < 0x20 || c > 0x7E) return web_key_action::none;
        // Ctrl and a letter: the control character. AltGr (Ctrl and Alt
        // together) types the character it shows; Alt alone types nothing.
        if (mods.ctrl && !mods.alt) {
            if (!is_ascii_letter(c)) return web_key_action::none;
            char lower = static_cast<char>(c | 0x20);
            *n = dos_key_bytes(pc_key::letter, mods, lower, out);
            return *n ? web_key_action::bytes : web_key_action::none;
        }
        if (mods.alt && !mods.ctrl) return web_key_action::none;
        out[0] = static_cast<uint8_t>(c);
        *n = 1;
        return web_key_action::bytes;
    }
    // Alt and a key is the browser's (Alt+Left goes back a page).
    if (mods.alt && !mods.ctrl) return web_key_action::none;
    bool pad = code.starts_with("Numpad");
    for (const named_key &k : NAMED_KEYS) {
        if (k.key != key) continue;
        *n = dos_key_bytes(pad ? k.pad : k.plain, mods, 0, out);
        return *n ? web_key_action::bytes : web_key_action::none;
    }
    return web_key_action::none;
}
