// The tests of the window backend: their one fixture (SDL's dummy drivers,
// and every setting of the backend back to its default afterwards), and keys
// typed into the window as the events SDL itself would queue for a key press
// and for typed text.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

inline void push_key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

inline void push_text(const char *text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

// The window backend under SDL's dummy drivers; afterwards the window is
// closed and nothing a test set stays set for the next.
class SdlWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override {
        plat_set_break_handler(nullptr);
        plat_set_tick_handler(nullptr);
        sdl_backend_set_screenshot(nullptr);
        sdl_backend_set_window_setup({});
        sdl_backend_shutdown();
    }
};
