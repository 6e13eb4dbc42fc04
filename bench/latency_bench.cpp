// Latency of the window backend, end to end, on its real code: from a speaker
// port write to the first changed sample handed to the audio device, and from
// a key event to the presented frame that shows the key's effect. Prints
// medians and the worst of each; not a Google Benchmark (the figures are
// times between events, not the cost of a loop).
//
//   SDL_AUDIODRIVER=dummy build-bench/bench/quadrel_latency_bench
//
// With DISPLAY set (Xvfb) the window is a real X11 window; otherwise SDL's
// offscreen driver is used.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

namespace {

using steady = std::chrono::steady_clock;
double now_s() { return std::chrono::duration<double>(steady::now().time_since_epoch()).count(); }

std::atomic<double> armed_at{0};  // when the port was written; 0: not armed
std::atomic<double> heard_at{0};  // when the first block with sound was handed over

void audio_hook(const float *samples, int n) {
    if (armed_at == 0 || heard_at != 0) return;
    for (int i = 0; i < n; i++) {
        if (samples[i] != 0.0f) {
            heard_at = now_s();
            return;
        }
    }
}

std::atomic<double> presented_at{0};
void present_hook() { presented_at = now_s(); }

struct figures {
    double median, p90, worst;
};
figures summary(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2] * 1000, v[v.size() * 9 / 10] * 1000, v.back() * 1000};
}

// A tone starts: the gate opens with a divisor loaded, as the game's sounds do.
double tone_latency() {
    heard_at = 0;
    armed_at = now_s();
    plat_speaker_divisor(1193);
    plat_port61_write(0x33);
    double t0 = armed_at;
    while (heard_at == 0 && now_s() - t0 < 1.0) plat_delay(1);
    double took = heard_at - t0;
    armed_at = 0;
    plat_port61_write(0x30);
    return took;
}

void audio_figures(std::mt19937 &rng) {
    if (!sdl_backend_audio_open()) {
        std::printf("audio: no device\n");
        return;
    }
    std::uniform_int_distribution<int> gap(20, 60);
    std::vector<double> running, resting;
    for (int i = 0; i < 40; i++) {
        plat_delay(static_cast<unsigned>(gap(rng)));
        running.push_back(tone_latency());
    }
    for (int i = 0; i < 6; i++) {
        while (sdl_backend_audio_running()) plat_delay(50);
        plat_delay(static_cast<unsigned>(gap(rng)));
        resting.push_back(tone_latency());
    }
    figures a = summary(running), b = summary(resting);
    std::printf(
        "port write to first sound handed to the device, device running: "
        "median %.1f ms, 90%% %.1f ms, worst %.1f ms (40 tones)\n",
        a.median, a.p90, a.worst);
    std::printf(
        "port write to first sound handed to the device, device resting: "
        "median %.1f ms, 90%% %.1f ms, worst %.1f ms (6 tones)\n",
        b.median, b.p90, b.worst);
}

// A stand-in for the game at a prompt: it tests for keys, and each key it
// reads changes the frame (the keyed square turns another colour).
void key_figures(std::mt19937 &rng) {
    std::uniform_int_distribution<int> gap(40, 160);
    std::vector<double> took;
    uint8_t *f = plat_frame();
    for (int i = 0; i < 40; i++) {
        std::atomic<double> pushed{0};
        int wait_ms = gap(rng);
        std::thread typist([&] {
            SDL_Delay(static_cast<Uint32>(wait_ms));
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            std::strcpy(e.text.text, "x");
            pushed = now_s();
            SDL_PushEvent(&e);
        });
        while (!plat_kbhit()) {
        }
        plat_getch();
        for (int y = 100; y < 140; y++) std::memset(f + y * SCREEN_W + 200, 1 + i % 14, 40);
        plat_frame_changed();
        presented_at = 0;
        while (presented_at == 0) plat_kbhit();
        typist.join();
        took.push_back(presented_at - pushed);
    }
    figures k = summary(took);
    SDL_DisplayMode mode{};
    int hz =
        SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    std::printf(
        "key event to the frame that shows it presented: median %.1f ms, 90%% %.1f ms, "
        "worst %.1f ms (40 keys; one refresh at %d Hz is %.1f ms)\n",
        k.median, k.p90, k.worst, hz, 1000.0 / hz);
}

}  // namespace

int main() {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!plat_open_display()) return 1;
    std::printf("video driver %s, audio driver %s\n", SDL_GetCurrentVideoDriver(),
                std::getenv("SDL_AUDIODRIVER"));
    sdl_backend_set_audio_hook(audio_hook);
    sdl_backend_set_present_hook(present_hook);
    std::mt19937 rng(1);
    key_figures(rng);
    audio_figures(rng);
    sdl_backend_shutdown();
    return 0;
}
