// The PC keyboard as DOS function 0x07 reads it, apart from any device: each
// backend names the key that went down (and its shift keys) and gets the
// bytes the game reads, then keeps them in the BIOS's type-ahead buffer.
// Printable characters do not pass through here: backends take them from the
// device's text input, so keyboard layouts work as the player expects.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

enum class pc_key : uint8_t {
    other,
    esc,
    enter,
    backspace,
    tab,
    space,  // by name only: devices type it as text
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    // The number pad's keys when Num Lock is off (with Num Lock on they type
    // digits through text input): the grey keys' scan codes.
    pad_up,
    pad_down,
    pad_left,
    pad_right,
    pad_home,
    pad_end,
    pad_page_up,
    pad_page_down,
    pad_insert,
    pad_del,
    letter,  // a to z, for Ctrl and a letter
};

struct pc_mods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The bytes a key press gives: none, one (a control character) or two (0 and
// a scan code). letter is 'a'..'z' for pc_key::letter. Shift, Ctrl and Alt
// with a function key or an arrow give the PC's own scan codes (which the
// game reads as 0); Shift with an arrow gives the plain arrow, as on the PC.
size_t dos_key_bytes(pc_key key, pc_mods mods, char letter, uint8_t out[2]);

// The game's keys by name, as key scripts write them (the headless driver's
// --keys and the window's QUADRELLE_TEST_KEYS), matched without regard to
// case: Enter (Return), Esc (Escape), Backspace, Space, Tab, F1 to F10,
// Left, Right, Up, Down, Home, End, PgUp, PgDn, Ins, Del. pc_key::other for
// any other name (F11 and F12 are no keys of the game's PC).
pc_key pc_key_named(std::string_view name);
// Ctrl-C or Ctrl-Break (without regard to case): the break, which is no key.
bool pc_break_named(std::string_view name);

// The BIOS type-ahead buffer: 15 keys; a key that does not fit is lost, as
// on the PC (the PC beeps; we stay quiet).
class dos_key_buffer {
  public:
    static constexpr size_t KEYS = 15;
    // Puts one key's bytes (1 or 2) in the buffer when there is room.
    void push(const uint8_t *bytes, size_t n);
    void push_char(uint8_t c) { push(&c, 1); }
    // Translates a key press and keeps its bytes; false when it gives none.
    bool press(pc_key key, pc_mods mods, char letter = 0);
    bool empty() const { return bytes_.empty(); }
    uint8_t take();
    void clear() { bytes_.clear(); }

  private:
    std::deque<uint8_t> bytes_;
};
