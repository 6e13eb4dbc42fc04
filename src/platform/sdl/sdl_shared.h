// What the window backend's device files share: the window, the devices'
// view of the machine (pc(), platform/common/pc.h: frame, palette, keys,
// tick, break) and the few calls between the devices. Each file defines its
// own part (named at each group below).
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/common/pc.h"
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

// What the window's devices hear of the machine: defined in window.cpp,
// the speaker in audio.cpp.
class window_devices final : public pc_devices {
  public:
    double seconds() override { return seconds_now(); }
    void frame_changed() override;
    void palette_changed() override;
    void speaker_changed(bool gate, uint16_t divisor) override;
    void text_mode() override;
    void break_handler_set() override;
};

// ---- window.cpp: the window and presenting ----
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
void handle_event(const SDL_Event &e);

// ---- waits.cpp: key tests, sleeps, the tick and the clock ----
void service();

}  // namespace window_backend
