// Entry points of the window backend beyond platform.h, for its own main and
// for tests (game code never uses them).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/common/dos_keys.h"

// Closes everything the backend opened (speech, audio, window, SDL), as
// plat_exit does before it ends the process. The backend may be used again
// afterwards.
void sdl_backend_shutdown();
// Draws the frame into the window now and reads one pixel of the window's
// picture (window coordinates in output pixels). False without a window.
bool sdl_backend_read_pixel(int x, int y, uint8_t rgb[3]);
// The size of the window's drawing area in output pixels.
bool sdl_backend_output_size(int *w, int *h);
// Opens the audio device now (it opens by itself at the first tone or text)
// and tells whether it is open (speaker tones are heard).
bool sdl_backend_audio_open();
// The audio device is running; it rests (closes) after a quarter second of
// silence.
bool sdl_backend_audio_running();
// Benchmarks: called on the audio thread with every block handed to the
// device, after mixing.
void sdl_backend_set_audio_hook(void (*hook)(const float *samples, int n));
// Benchmarks: called on the game's thread after each frame sent to the window.
void sdl_backend_set_present_hook(void (*hook)());

// The device's key as the PC keyboard names it (with Num Lock on, the number
// pad is no key: it types digits as text), and back: the key code that
// types a PC key (SDLK_UNKNOWN for none), for the test keys.
pc_key sdl_pc_key_of(SDL_Keycode sym, bool num_lock);
SDL_Keycode sdl_keycode_of(pc_key key);

// ---- the desktop program's settings (sdl_main.cpp) ----
// How the window opens: full screen or not, and the window's size in screen
// coordinates (0 x 0: the largest whole multiple of 640 x 480 that fits).
struct sdl_window_setup {
    bool fullscreen = false;
    int width = 0;
    int height = 0;
};
void sdl_backend_set_window_setup(const sdl_window_setup &setup);
// The window as the player left it when it last closed (its size outside
// full screen). False when no window was opened.
bool sdl_backend_left_window(sdl_window_setup *left);
// Plays a saved game stream (NAME.qdstream) instead of a game of the
// player's: false with a message when the file cannot be read.
bool sdl_backend_play(const char *file, std::string *error);
// The seed the game uses instead of the calendar time.
void sdl_backend_set_seed(uint32_t seed);
// F12 (never passed to the game) calls this with the frame and the palette
// registers; a non-empty result shows in the window's title for a while.
using sdl_screenshot_fn = const char *(*)(const uint8_t *frame, const uint8_t palette[16]);
void sdl_backend_set_screenshot(sdl_screenshot_fn fn);
// The language the voice speaks (a BCP 47 tag, from a set file): espeak-ng's
// voice for it, else the default voice with a line on standard error.
void sdl_backend_set_voice_language(const std::string &tag);
// The voice's speed in words a minute (espeak-ng's rate), before it starts.
void sdl_backend_set_voice_rate(int words_per_minute);
