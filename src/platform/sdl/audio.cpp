// The window backend's sound: the audio device, its callback that renders
// the speaker and mixes in the speech, and its rest in silence and wake at the
// next tone or text.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/common/speaker_stream.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_shared.h"

namespace window_backend {

constexpr int AUDIO_RATE = 48000;
constexpr int AUDIO_BLOCK = 256;  // 5.3 ms at 48 kHz
// The audio thread takes the game's speaker changes this long after they
// happen, so a gate opening and the divisor loaded right after it arrive in
// the same block (see tone_synth.h).
constexpr double AUDIO_TAKE_DELAY_S = 0.0005;
// After this long without a sound the audio device is closed (its thread
// stops waking); the next tone or text opens it again, within a block. A
// quarter second lets it rest between the blips of a running clock (one a
// second), where the audio thread otherwise cost more than the waiting game.
constexpr double AUDIO_REST_S = 0.25;
constexpr float SPEECH_GAIN = 0.8f;

bool audio_ready = false;  // the audio subsystem is up; the device opens on demand
SDL_AudioDeviceID audio_device = 0;
std::atomic<double> last_sound{0};  // when the last block with sound was made
void (*audio_block_hook)(const float *, int) = nullptr;
int audio_rate = AUDIO_RATE;
speaker_stream speaker;

// Speech samples at the device's rate, waiting to be mixed.
std::mutex speech_pcm_mutex;
std::deque<float> speech_pcm;

void audio_callback(void *, Uint8 *stream, int len) {
    float *out = reinterpret_cast<float *>(stream);
    int n = len / static_cast<int>(sizeof(float));
    speaker.render(out, n, seconds_now() - AUDIO_TAKE_DELAY_S);
    {
        std::lock_guard<std::mutex> lock(speech_pcm_mutex);
        for (int i = 0; i < n && !speech_pcm.empty(); i++) {
            out[i] += speech_pcm.front() * SPEECH_GAIN;
            speech_pcm.pop_front();
        }
    }
    bool sound = false;
    for (int i = 0; i < n; i++) {
        out[i] = std::fmax(-1.0f, std::fmin(1.0f, out[i]));
        sound |= out[i] != 0.0f;
    }
    if (sound) last_sound = seconds_now();
    if (audio_block_hook) audio_block_hook(out, n);
}

bool audio_tried = false;

// While the sound device opens, the sound libraries below SDL (ALSA, JACK)
// write their own complaints to standard error; only our one line is wanted.
struct quiet_stderr {
    int saved = -1;
    quiet_stderr() {
        std::fflush(stderr);
        int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd < 0) return;
        saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved >= 0) dup2(null_fd, 2);
        close(null_fd);
    }
    ~quiet_stderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

// The audio subsystem starts with the speech; the device itself opens at the
// first tone or text (start_audio_device) and rests after a quarter second of
// silence.
void open_audio() {
    if (audio_tried || !ensure_core()) return;
    audio_tried = true;
    int failed;
    {
        quiet_stderr quiet;
        failed = SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    if (failed != 0) {
        std::fprintf(stderr, "quadrelle: no sound: %s\n", SDL_GetError());
        return;
    }
    audio_ready = true;
}

bool start_audio_device() {
    if (audio_device) return true;
    if (!audio_ready) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = AUDIO_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = AUDIO_BLOCK;
    want.callback = audio_callback;
    {
        quiet_stderr quiet;
        audio_device =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (!audio_device) {
        std::fprintf(stderr, "quadrelle: no sound: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_ready = false;
        return false;
    }
    audio_rate = have.freq;
    speaker.start(audio_rate, seconds_now());
    last_sound = seconds_now();
    SDL_PauseAudioDevice(audio_device, 0);
    return true;
}

// When the device may rest: open, the gate closed, no speech on its way.
double audio_rest_due(double now) {
    if (!audio_device || pc().speaker_gate() || speech_busy) return 1e9;
    return std::max(0.05, last_sound + AUDIO_REST_S - now);
}

void maybe_rest_audio(double now) {
    if (!audio_device || pc().speaker_gate() || speech_busy) return;
    if (now - last_sound < AUDIO_REST_S) return;
    if (speaker.pending()) return;
    {
        std::lock_guard<std::mutex> lock(speech_pcm_mutex);
        if (!speech_pcm.empty()) return;
    }
    SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    speaker.stop();
}

void close_audio() {
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    if (audio_ready) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_ready = false;
    audio_tried = false;
    speaker.stop();
    speech_pcm.clear();
}

}  // namespace window_backend

using namespace window_backend;

bool sdl_backend_audio_open() {
    open_audio();
    return start_audio_device();
}

bool sdl_backend_audio_running() { return audio_device != 0; }

void sdl_backend_set_audio_hook(void (*hook)(const float *samples, int n)) {
    audio_block_hook = hook;
}

// ---- speaker ---------------------------------------------------------------------------------

void window_backend::window_devices::speaker_changed(bool gate, uint16_t divisor) {
    open_audio();
    speaker.set_state(gate, divisor, seconds_now());
    // A resting device wakes when the gate opens (and takes the state then).
    if (!audio_device && gate) start_audio_device();
}
