// The PC keyboard's bytes, shared by every backend.
#include "platform/common/dos_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the bytes that dos_key_bytes reports as written are kept, so an empty vector means that the
// key gives none.
std::vector<int> bytes_of(pc_key key, pc_mods mods, char letter = 0) {
    uint8_t b[2];
    size_t n = dos_key_bytes(key, mods, letter, b);
    return std::vector<int>(b, b + n);
}

struct key_case {
    const char *what;
    pc_key key;
    pc_mods mods;
    char letter;
    std::vector<int> want;
};

TEST(DosKeys, KeysGiveThePcBytes) {
    const pc_mods none, shift{true, false, false}, ctrl{false, true, false},
        alt{false, false, true};
    // A leading 0 marks an extended key, and the second byte tells which: F1 to F10 run from 0x3B
    // to 0x44, and Shift, Ctrl and Alt move them to other ranges. Shift leaves Right at 0x4D,
    // while Ctrl makes it 0x74. Ctrl with a letter gives its place in the alphabet, from 1 for a
    // to 26 for z.
    const key_case cases[] = {
        {"Esc", pc_key::esc, none, 0, {27}},
        {"Enter", pc_key::enter, none, 0, {13}},
        {"Backspace", pc_key::backspace, none, 0, {8}},
        {"F1", pc_key::f1, none, 0, {0, 0x3B}},
        {"F10", pc_key::f10, none, 0, {0, 0x44}},
        {"Shift+F1", pc_key::f1, shift, 0, {0, 0x54}},
        {"Ctrl+F10", pc_key::f10, ctrl, 0, {0, 0x67}},
        {"Alt+F9", pc_key::f9, alt, 0, {0, 0x70}},
        {"F12", pc_key::f12, none, 0, {0, 0x86}},
        {"Left", pc_key::left, none, 0, {0, 0x4B}},
        {"Shift+Right", pc_key::right, shift, 0, {0, 0x4D}},
        {"Ctrl+Right", pc_key::right, ctrl, 0, {0, 0x74}},
        {"Alt+Down", pc_key::down, alt, 0, {0, 0xA0}},
        {"pad Up", pc_key::pad_up, none, 0, {0, 0x48}},
        {"Alt+pad Up", pc_key::pad_up, alt, 0, {}},
        {"Ctrl+a", pc_key::letter, ctrl, 'a', {1}},
        {"Ctrl+z", pc_key::letter, ctrl, 'z', {26}},
        {"a alone (text input types it)", pc_key::letter, none, 'a', {}},
        {"unknown key", pc_key::other, ctrl, 0, {}},
    };
    for (const key_case &c : cases) EXPECT_EQ(bytes_of(c.key, c.mods, c.letter), c.want) << c.what;
}

// The names of key scripts (the headless driver's and the window's test
// keys), with the bytes each gave the headless driver before the names were
// shared, written out here as the PC gives them.
TEST(DosKeys, KeyNamesGiveTheBytesOfTheirKeys) {
    const struct {
        const char *name;
        std::vector<int> want;
    } cases[] = {
        {"Enter", {13}},     {"return", {13}},    {"Esc", {27}},       {"ESCAPE", {27}},
        {"Backspace", {8}},  {"Space", {32}},     {"Tab", {9}},        {"F1", {0, 0x3B}},
        {"f9", {0, 0x43}},   {"F10", {0, 0x44}},  {"Left", {0, 0x4B}}, {"Right", {0, 0x4D}},
        {"Up", {0, 0x48}},   {"Down", {0, 0x50}}, {"Home", {0, 0x47}}, {"End", {0, 0x4F}},
        {"PgUp", {0, 0x49}}, {"pgdn", {0, 0x51}}, {"Ins", {0, 0x52}},  {"Del", {0, 0x53}},
    };
    for (const auto &c : cases) {
        pc_key key = pc_key_named(c.name);
        EXPECT_NE(key, pc_key::other) << c.name;
        EXPECT_EQ(bytes_of(key, {}), c.want) << c.name;
    }
    // Case does not matter in a name, but the whole name must match, so a trailing space or an
    // extra letter spoils it. F12 gives bytes as a key and yet has no name here.
    for (const char *not_a_key : {"", "F", "F11", "F12", "Enter ", "Ctrl-C", "a", "Escapes"})
        EXPECT_EQ(pc_key_named(not_a_key), pc_key::other) << '"' << not_a_key << '"';
    // Breaks have their own lookup; "Ctrl-C" is refused as a key name just above.
    EXPECT_TRUE(pc_break_named("Ctrl-C"));
    EXPECT_TRUE(pc_break_named("ctrl-break"));
    EXPECT_FALSE(pc_break_named("Ctrl-D"));
    EXPECT_FALSE(pc_break_named("C"));
}

TEST(DosKeys, TheBufferHoldsFifteenKeysAndLosesTheRest) {
    // The limit counts keys, not bytes: fifteen F1 presses fill it with 30 bytes.
    dos_key_buffer buf;
    for (int i = 0; i < 15; i++) EXPECT_TRUE(buf.press(pc_key::f1, {}));
    buf.press(pc_key::f2, {});  // lost
    int taken = 0;
    // take() hands out one byte per call, so a function key needs two. Had the F2 been stored, the
    // count would reach 16 and its second byte would fail the check.
    while (!buf.empty()) {
        EXPECT_EQ(buf.take(), 0);
        EXPECT_EQ(buf.take(), 0x3B);
        taken++;
    }
    EXPECT_EQ(taken, 15);
}

}  // namespace
