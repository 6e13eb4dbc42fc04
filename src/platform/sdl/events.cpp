// The window backend's input: the window's events, the keys as DOS gives
// them, the window's own keys, and the break (Ctrl-C, Ctrl-Break, closing).
#include <SDL.h>

#include "platform/common/dos_keys.h"
#include "platform/common/listening.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_shared.h"

namespace window_backend {

dos_key_buffer keys;
bool in_flush = false;
bool break_pending = false;
void (*break_handler)() = nullptr;

// The device's key, as the PC keyboard names it.
pc_key pc_key_of(SDL_Keycode sym, bool num_lock) {
    switch (sym) {
        case SDLK_ESCAPE:
            return pc_key::esc;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return pc_key::enter;
        case SDLK_BACKSPACE:
            return pc_key::backspace;
        case SDLK_TAB:
            return pc_key::tab;
        case SDLK_UP:
            return pc_key::up;
        case SDLK_DOWN:
            return pc_key::down;
        case SDLK_LEFT:
            return pc_key::left;
        case SDLK_RIGHT:
            return pc_key::right;
        case SDLK_HOME:
            return pc_key::home;
        case SDLK_END:
            return pc_key::end;
        case SDLK_PAGEUP:
            return pc_key::page_up;
        case SDLK_PAGEDOWN:
            return pc_key::page_down;
        case SDLK_INSERT:
            return pc_key::insert;
        case SDLK_DELETE:
            return pc_key::del;
        default:
            break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return static_cast<pc_key>(static_cast<int>(pc_key::f1) + (sym - SDLK_F1));
    if (sym >= SDLK_a && sym <= SDLK_z) return pc_key::letter;
    // With Num Lock on, the number pad types digits through text input.
    if (num_lock) return pc_key::other;
    switch (sym) {
        case SDLK_KP_8:
            return pc_key::pad_up;
        case SDLK_KP_2:
            return pc_key::pad_down;
        case SDLK_KP_4:
            return pc_key::pad_left;
        case SDLK_KP_6:
            return pc_key::pad_right;
        case SDLK_KP_7:
            return pc_key::pad_home;
        case SDLK_KP_1:
            return pc_key::pad_end;
        case SDLK_KP_9:
            return pc_key::pad_page_up;
        case SDLK_KP_3:
            return pc_key::pad_page_down;
        case SDLK_KP_0:
            return pc_key::pad_insert;
        case SDLK_KP_PERIOD:
            return pc_key::pad_del;
        default:
            return pc_key::other;
    }
}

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
        break_pending = true;
        return;
    }
    pc_key key = pc_key_of(sym, mod & KMOD_NUM);
    keys.press(key, mods, key == pc_key::letter ? static_cast<char>(sym) : 0);
}

void handle_event(const SDL_Event &e) {
    switch (e.type) {
        case SDL_QUIT:
            break_pending = true;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) break_pending = true;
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
                if (b >= 0x20 && b < 0x7F) keys.push_char(b);
            }
            break;
        default:
            break;
    }
}

void check_break() {
    if (break_pending && break_handler) {
        break_pending = false;
        break_handler();
    }
}

}  // namespace window_backend

using namespace window_backend;

void plat_clear_typeahead() {
    if (core_open) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle_event(e);
    }
    keys.clear();
}

void plat_flush_begin() { in_flush = true; }
void plat_flush_end() { in_flush = false; }

void plat_set_break_handler(void (*handler)()) {
    ensure_core();
    break_handler = handler;
}
