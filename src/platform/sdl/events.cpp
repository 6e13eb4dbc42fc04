// The window backend's input: the window's events, the keys as DOS gives
// them, the window's own keys, and the break (Ctrl-C, Ctrl-Break, closing).
#include <SDL.h>

#include "platform/common/dos_keys.h"
#include "platform/common/listening.h"
#include "platform/common/pc.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_shared.h"

namespace window_backend {

struct sdl_key {
    SDL_Keycode sym;
    pc_key key;
};

// The device's keys as the PC keyboard names them (the first of a key's
// codes is the one the test keys type).
constexpr sdl_key SDL_KEYS[] = {
    {SDLK_ESCAPE, pc_key::esc},
    {SDLK_RETURN, pc_key::enter},
    {SDLK_KP_ENTER, pc_key::enter},
    {SDLK_BACKSPACE, pc_key::backspace},
    {SDLK_TAB, pc_key::tab},
    {SDLK_UP, pc_key::up},
    {SDLK_DOWN, pc_key::down},
    {SDLK_LEFT, pc_key::left},
    {SDLK_RIGHT, pc_key::right},
    {SDLK_HOME, pc_key::home},
    {SDLK_END, pc_key::end},
    {SDLK_PAGEUP, pc_key::page_up},
    {SDLK_PAGEDOWN, pc_key::page_down},
    {SDLK_INSERT, pc_key::insert},
    {SDLK_DELETE, pc_key::del},
    {SDLK_F1, pc_key::f1},
    {SDLK_F2, pc_key::f2},
    {SDLK_F3, pc_key::f3},
    {SDLK_F4, pc_key::f4},
    {SDLK_F5, pc_key::f5},
    {SDLK_F6, pc_key::f6},
    {SDLK_F7, pc_key::f7},
    {SDLK_F8, pc_key::f8},
    {SDLK_F9, pc_key::f9},
    {SDLK_F10, pc_key::f10},
    {SDLK_F11, pc_key::f11},
    {SDLK_F12, pc_key::f12},
};

// The number pad with Num Lock off (with Num Lock on it types digits
// through text input).
constexpr sdl_key SDL_PAD_KEYS[] = {
    {SDLK_KP_8, pc_key::pad_up},      {SDLK_KP_2, pc_key::pad_down},
    {SDLK_KP_4, pc_key::pad_left},    {SDLK_KP_6, pc_key::pad_right},
    {SDLK_KP_7, pc_key::pad_home},    {SDLK_KP_1, pc_key::pad_end},
    {SDLK_KP_9, pc_key::pad_page_up}, {SDLK_KP_3, pc_key::pad_page_down},
    {SDLK_KP_0, pc_key::pad_insert},  {SDLK_KP_PERIOD, pc_key::pad_del},
};

}  // namespace window_backend

pc_key sdl_pc_key_of(SDL_Keycode sym, bool num_lock) {
    using namespace window_backend;
    for (const sdl_key &k : SDL_KEYS)
        if (k.sym == sym) return k.key;
    if (sym >= SDLK_a && sym <= SDLK_z) return pc_key::letter;
    if (num_lock) return pc_key::other;
    for (const sdl_key &k : SDL_PAD_KEYS)
        if (k.sym == sym) return k.key;
    return pc_key::other;
}

SDL_Keycode sdl_keycode_of(pc_key key) {
    using namespace window_backend;
    for (const sdl_key &k : SDL_KEYS)
        if (k.key == key) return k.sym;
    for (const sdl_key &k : SDL_PAD_KEYS)
        if (k.key == key) return k.sym;
    return SDLK_UNKNOWN;
}

namespace window_backend {

// The keys DOS gives as 0 and a scan code, and the control keys. Printable
// characters come from the text input events.
void key_down(const SDL_KeyboardEvent &k) {
    SDL_Keycode sym = k.keysym.sym;
    Uint16 mod = k.keysym.mod;
    pc_mods mods;
    mods.shift = mod & KMOD_SHIFT;
    mods.ctrl = mod & KMOD_CTRL;
    mods.alt = mod & KMOD_ALT;
    if (sym == SDLK_F12) {
        if (!k.repeat) take_screenshot();
        return;
    }
    // The listening mode's keys: F11 says where we are, Shift+F11 the last
    // thing again; with the mode off F11 is the game's, as it always was.
    if (sym == SDLK_F11 && plat_listening()) {
        if (!k.repeat) listening_request(mods.shift ? LISTEN_AGAIN : LISTEN_WHERE);
        return;
    }
    if (mods.alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)) {
        if (!k.repeat) toggle_fullscreen();
        return;
    }
    if (mods.ctrl && (sym == SDLK_c || sym == SDLK_PAUSE || sym == SDLK_CANCEL)) {
        pc().break_pending = true;
        return;
    }
    pc_key key = sdl_pc_key_of(sym, mod & KMOD_NUM);
    pc().keys.press(key, mods, key == pc_key::letter ? static_cast<char>(sym) : 0);
}

void handle_event(const SDL_Event &e) {
    switch (e.type) {
        case SDL_QUIT:
            pc().break_pending = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) pc().break_pending = true;
            window_dirty = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            window_dirty = true;
            break;
        case SDL_KEYDOWN:
            key_down(e.key);
            break;
        case SDL_TEXTINPUT:
            for (const char *c = e.text.text; *c; c++) {
                unsigned char b = static_cast<unsigned char>(*c);
                if (b >= 0x20 && b < 0x7F) pc().keys.push_char(b);
            }
            break;
        default:
            break;
    }
}

}  // namespace window_backend

using namespace window_backend;

void plat_clear_typeahead() {
    if (core_open) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(e);
    }
    pc().keys.clear();
}
