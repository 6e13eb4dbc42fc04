// The PC keyboard's scan codes for each key and shift key, and the BIOS's
// type-ahead buffer the bytes wait in.
#include "platform/common/dos_keys.h"

namespace {

// Scan codes: plain, with Shift, with Ctrl, with Alt (0: the PC gives none).
struct scan_row {
    pc_key key;
    uint8_t plain, shift, ctrl, alt;
};

constexpr scan_row SCAN_ROWS[] = {
    {pc_key::f1, 0x3B, 0x54, 0x5E, 0x68},
    {pc_key::f2, 0x3C, 0x55, 0x5F, 0x69},
    {pc_key::f3, 0x3D, 0x56, 0x60, 0x6A},
    {pc_key::f4, 0x3E, 0x57, 0x61, 0x6B},
    {pc_key::f5, 0x3F, 0x58, 0x62, 0x6C},
    {pc_key::f6, 0x40, 0x59, 0x63, 0x6D},
    {pc_key::f7, 0x41, 0x5A, 0x64, 0x6E},
    {pc_key::f8, 0x42, 0x5B, 0x65, 0x6F},
    {pc_key::f9, 0x43, 0x5C, 0x66, 0x70},
    {pc_key::f10, 0x44, 0x5D, 0x67, 0x71},
    {pc_key::f11, 0x85, 0x87, 0x89, 0x8B},
    {pc_key::f12, 0x86, 0x88, 0x8A, 0x8C},
    {pc_key::up, 0x48, 0x48, 0x8D, 0x98},
    {pc_key::down, 0x50, 0x50, 0x91, 0xA0},
    {pc_key::left, 0x4B, 0x4B, 0x73, 0x9B},
    {pc_key::right, 0x4D, 0x4D, 0x74, 0x9D},
    {pc_key::home, 0x47, 0x47, 0x77, 0x97},
    {pc_key::end, 0x4F, 0x4F, 0x75, 0x9F},
    {pc_key::page_up, 0x49, 0x49, 0x84, 0x99},
    {pc_key::page_down, 0x51, 0x51, 0x76, 0xA1},
    {pc_key::insert, 0x52, 0x52, 0x92, 0xA2},
    {pc_key::del, 0x53, 0x53, 0x93, 0xA3},
    // The number pad with Num Lock off: Alt with a pad key starts a
    // character code on the PC, which nothing here types.
    {pc_key::pad_up, 0x48, 0x48, 0x8D, 0},
    {pc_key::pad_down, 0x50, 0x50, 0x91, 0},
    {pc_key::pad_left, 0x4B, 0x4B, 0x73, 0},
    {pc_key::pad_right, 0x4D, 0x4D, 0x74, 0},
    {pc_key::pad_home, 0x47, 0x47, 0x77, 0},
    {pc_key::pad_end, 0x4F, 0x4F, 0x75, 0},
    {pc_key::pad_page_up, 0x49, 0x49, 0x84, 0},
    {pc_key::pad_page_down, 0x51, 0x51, 0x76, 0},
    {pc_key::pad_insert, 0x52, 0x52, 0x92, 0},
    {pc_key::pad_del, 0x53, 0x53, 0x93, 0},
};

struct key_name {
    std::string_view name;
    pc_key key;
};

constexpr key_name KEY_NAMES[] = {
    {"Enter", pc_key::enter},
    {"Return", pc_key::enter},
    {"Esc", pc_key::esc},
    {"Escape", pc_key::esc},
    {"Backspace", pc_key::backspace},
    {"Space", pc_key::space},
    {"Tab", pc_key::tab},
    {"F1", pc_key::f1},
    {"F2", pc_key::f2},
    {"F3", pc_key::f3},
    {"F4", pc_key::f4},
    {"F5", pc_key::f5},
    {"F6", pc_key::f6},
    {"F7", pc_key::f7},
    {"F8", pc_key::f8},
    {"F9", pc_key::f9},
    {"F10", pc_key::f10},
    {"Left", pc_key::left},
    {"Right", pc_key::right},
    {"Up", pc_key::up},
    {"Down", pc_key::down},
    {"Home", pc_key::home},
    {"End", pc_key::end},
    {"PgUp", pc_key::page_up},
    {"PgDn", pc_key::page_down},
    {"Ins", pc_key::insert},
    {"Del", pc_key::del},
};

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

size_t one(uint8_t b, uint8_t out[2]) {
    out[0] = b;
    return 1;
}

size_t scan(uint8_t s, uint8_t out[2]) {
    if (s == 0) return 0;
    out[0] = 0;
    out[1] = s;
    return 2;
}

}  // namespace

size_t dos_key_bytes(pc_key key, pc_mods mods, char letter, uint8_t out[2]) {
    switch (key) {
        case pc_key::other:
            return 0;
        // The control keys give their one byte whatever shift key is held
        // (Alt and Enter is the window's own switch, never the game's).
        case pc_key::esc:
            return one(27, out);
        case pc_key::enter:
            return one(13, out);
        case pc_key::backspace:
            return one(8, out);
        case pc_key::tab:
            return one(9, out);
        case pc_key::space:
            return one(32, out);
        case pc_key::letter:
            // Ctrl and a letter: the control character. Alt and letters
            // stay with text input, as before.
            if (mods.ctrl && !mods.alt && letter >= 'a' && letter <= 'z')
                return one(static_cast<uint8_t>(letter - 'a' + 1), out);
            return 0;
        default:
            break;
    }
    for (const scan_row &r : SCAN_ROWS) {
        if (r.key != key) continue;
        // Alt wins over Ctrl, Ctrl over Shift, as the BIOS checks them.
        if (mods.alt) return scan(r.alt, out);
        if (mods.ctrl) return scan(r.ctrl, out);
        if (mods.shift) return scan(r.shift, out);
        return scan(r.plain, out);
    }
    return 0;
}

pc_key pc_key_named(std::string_view name) {
    for (const key_name &k : KEY_NAMES)
        if (same_name(name, k.name)) return k.key;
    return pc_key::other;
}

bool pc_break_named(std::string_view name) {
    return same_name(name, "Ctrl-C") || same_name(name, "Ctrl-Break");
}

void dos_key_buffer::push(const uint8_t *bytes, size_t n) {
    // Two bytes a key: the buffer's 15 keys are 30 bytes.
    if (n == 0 || bytes_.size() + n > 2 * KEYS) return;
    bytes_.insert(bytes_.end(), bytes, bytes + n);
}

bool dos_key_buffer::press(pc_key key, pc_mods mods, char letter) {
    uint8_t b[2];
    size_t n = dos_key_bytes(key, mods, letter, b);
    push(b, n);
    return n > 0;
}

uint8_t dos_key_buffer::take() {
    uint8_t b = bytes_.front();
    bytes_.pop_front();
    return b;
}
