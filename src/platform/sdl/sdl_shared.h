// What the window backend's device files share: the machine's frame and
// palette, the window, the key buffer and the few calls between the devices.
// Each file defines its own part (named at each group below).
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/common/dos_keys.h"
#include "platform/common/tick_pacer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace window_backend {

using steady = std::chrono::steady_clock;

inline double seconds_now() {
    return std::chrono::duration<double>(steady::now().time_since_epoch()).count();
}

inline void sleep_seconds(double s) {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// ---- window.cpp: the machine's screen, the window and presenting ----
extern uint8_t frame[SCREEN_W * SCREEN_H];
extern uint8_t palette[16];
extern bool frame_dirty;
extern bool core_open;
extern SDL_Window *window;
extern SDL_Surface *surface;
extern bool window_dirty;
extern double last_present;
extern double refresh_s;
bool ensure_core();
void close_window();
SDL_Rect picture_rect(int ow, int oh);
void take_screenshot();
void restore_title();
void maybe_present();
void toggle_fullscreen();

// ---- scaler.cpp: the window surface's scaler ----
extern bool shown_valid;
extern SDL_Rect mapped;
SDL_Surface *window_surface();
bool draw_surface();

// ---- audio.cpp: the sound device and the speaker ----
extern bool audio_ready;
extern int audio_rate;
// Speech samples at the device's rate, waiting to be mixed.
extern std::mutex speech_pcm_mutex;
extern std::deque<float> speech_pcm;
void open_audio();
bool start_audio_device();
double audio_rest_due(double now);
void maybe_rest_audio(double now);
void close_audio();

// ---- speech.cpp: the espeak-ng thread ----
extern std::atomic<bool> speech_busy;
void allow_voice_loading();
void stop_speech();

// ---- events.cpp: the window's events, the keys and the break ----
extern dos_key_buffer keys;
extern bool break_pending;
void handle_event(const SDL_Event &e);
void check_break();

// ---- waits.cpp: key tests, sleeps, the tick and the clock ----
extern tick_handler_t tick;
extern tick_pacer ticks;
void service();

}  // namespace window_backend
