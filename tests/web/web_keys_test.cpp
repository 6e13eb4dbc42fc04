// The browser's keydowns (KeyboardEvent.key, .code and shift keys) as the
// bytes the game reads, a break or the page's full-screen switch.
#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct key_case {
    const char *key;
    const char *code;
    pc_mods mods;
    web_key_action action;
    std::vector<int> bytes;
};

TEST(WebKeys, KeydownsGiveThePcBytes) {
    const pc_mods none, shift{true, false, false}, ctrl{false, true, false},
        alt{false, false, true}, altgr{false, true, true};
    const auto B = web_key_action::bytes, N = web_key_action::none;
    const key_case cases[] = {
        // Printable characters come from event.key, so layouts work.
        {"a", "KeyA", none, B, {'a'}},
        {"A", "KeyA", shift, B, {'A'}},
        {" ", "Space", none, B, {' '}},
        {"y", "KeyZ", none, B, {'y'}},  // a German keyboard's Y
        {"#", "Digit3", shift, B, {'#'}},
        {"@", "KeyQ", altgr, B, {'@'}},
        {"8", "Numpad8", none, B, {'8'}},  // Num Lock on: a digit
        // Keys DOS gives as control characters or 0 and a scan code.
        {"Enter", "Enter", none, B, {13}},
        {"Enter", "NumpadEnter", none, B, {13}},
        {"Escape", "Escape", none, B, {27}},
        {"Backspace", "Backspace", none, B, {8}},
        {"Tab", "Tab", none, B, {9}},
        {"F1", "F1", none, B, {0, 0x3B}},
        {"F9", "F9", none, B, {0, 0x43}},
        {"F10", "F10", none, B, {0, 0x44}},
        {"F1", "F1", shift, B, {0, 0x54}},
        {"ArrowLeft", "ArrowLeft", none, B, {0, 0x4B}},
        {"ArrowDown", "ArrowDown", ctrl, B, {0, 0x91}},
        {"ArrowUp", "Numpad8", none, B, {0, 0x48}},  // Num Lock off
        {"Delete", "NumpadDecimal", none, B, {0, 0x53}},
        {"a", "KeyA", ctrl, B, {1}},
        {"Z", "KeyZ", ctrl, B, {26}},
        // Not the game's.
        {"a", "KeyA", alt, N, {}},
        {"ArrowLeft", "ArrowLeft", alt, N, {}},  // the browser's Back
        {"F4", "F4", alt, N, {}},
        {"Home", "Home", alt, N, {}},
        {"1", "Digit1", ctrl, N, {}},
        {"\xC3\xA9", "Digit2", none, N, {}},  // é: no DOS byte
        {"Shift", "ShiftLeft", shift, N, {}},
        {"Dead", "BracketLeft", none, N, {}},
        {"Unidentified", "", none, N, {}},
        {"", "", none, N, {}},
        {"ContextMenu", "ContextMenu", none, N, {}},
        // The page's own.
        {"c", "KeyC", ctrl, web_key_action::break_key, {}},
        {"Cancel", "Pause", ctrl, web_key_action::break_key, {}},
        {"Enter", "Enter", alt, web_key_action::fullscreen, {}},
    };
    for (const key_case &c : cases) {
        uint8_t out[2] = {0xEE, 0xEE};
        size_t n = 99;
        web_key_action a = web_key_translate(c.key, c.code, c.mods, out, &n);
        SCOPED_TRACE(std::string(c.key) + " / " + c.code);
        EXPECT_EQ(static_cast<int>(a), static_cast<int>(c.action));
        EXPECT_EQ(std::vector<int>(out, out + (a == web_key_action::bytes ? n : 0)), c.bytes);
        if (a != web_key_action::bytes) {
            EXPECT_EQ(n, 0u);
        }
    }
}

}  // namespace
