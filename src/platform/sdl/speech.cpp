// The window backend's voice: espeak-ng on a thread of its own, one text
// after the other, its samples resampled to the sound device's rate.
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/backend.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_shared.h"
#include "platform/sdl/voice_language.h"

namespace window_backend {

constexpr double SPEECH_BUFFER_S = 8.0;

std::thread speech_thread;
std::mutex speech_mutex;
std::condition_variable speech_cv;
std::deque<std::string> speech_queue;
std::atomic<bool> speech_stop{false};
std::atomic<bool> speech_failed{false};  // espeak-ng did not start after all
std::atomic<bool> speech_busy{false};    // texts queued or being synthesised
bool speech_may_load = false;            // the first frame is on screen (speech_mutex)
int speech_state = -1;                   // -1 not tried, 0 unavailable, 1 ready

// Linear resampling from espeak's rate to the device's, across chunks.
struct resampler {
    double step = 1.0;  // input samples per output sample
    double pos = 0.0;   // position of the next output in the input, after `last`
    float last = 0.0f;
} speech_resampler;

int speech_callback(short *wav, int count, espeak_EVENT *) {
    if (speech_stop) return 1;
    if (!wav || count <= 0) return 0;
    std::vector<float> out;
    resampler &r = speech_resampler;
    // Input index -1 is the last sample of the previous chunk.
    while (r.pos < count - 1) {
        double p = r.pos;
        int i = static_cast<int>(std::floor(p));
        double f = p - i;
        float a = i < 0 ? r.last : wav[i] / 32768.0f;
        float b = wav[i + 1] / 32768.0f;
        out.push_back(static_cast<float>(a + (b - a) * f));
        r.pos += r.step;
    }
    r.pos -= count;
    r.last = wav[count - 1] / 32768.0f;
    // Synthesis runs ahead of playback; it waits when far enough ahead.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(speech_pcm_mutex);
            if (speech_pcm.size() < SPEECH_BUFFER_S * audio_rate) {
                speech_pcm.insert(speech_pcm.end(), out.begin(), out.end());
                break;
            }
        }
        if (speech_stop) return 1;
        sleep_seconds(0.02);
    }
    return speech_stop ? 1 : 0;
}

// The voice loads here, off the way to the first frame: plat_speech_available
// answers from the voice data being there, and the loading waits for the
// first frame on screen (or the first text, if one comes before it), so that
// it does not take the processor from the window opening.
void speech_main() {
    {
        std::unique_lock<std::mutex> lock(speech_mutex);
        speech_cv.wait(lock,
                       [] { return speech_stop || speech_may_load || !speech_queue.empty(); });
        if (speech_stop) return;
    }
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        std::fprintf(stderr, "quadrelle: no speech: espeak-ng could not start\n");
        speech_failed = true;
        speech_busy = false;
        return;
    }
    choose_voice();
    espeak_SetSynthCallback(speech_callback);
    speech_resampler = resampler{};
    speech_resampler.step = static_cast<double>(rate) / audio_rate;
    for (;;) {
        std::string text;
        {
            std::unique_lock<std::mutex> lock(speech_mutex);
            if (speech_queue.empty()) speech_busy = false;
            speech_cv.wait(lock, [] { return speech_stop || !speech_queue.empty(); });
            if (speech_stop) break;
            text = std::move(speech_queue.front());
            speech_queue.pop_front();
        }
        espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO, nullptr,
                     nullptr);
    }
    espeak_Terminate();
}

// The first frame is on screen: the voice may load.
void allow_voice_loading() {
    if (speech_may_load) return;
    {
        std::lock_guard<std::mutex> lock(speech_mutex);
        speech_may_load = true;
    }
    speech_cv.notify_all();
}

void stop_speech() {
    if (speech_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(speech_mutex);
            speech_stop = true;
        }
        speech_cv.notify_all();
        speech_thread.join();
    }
    speech_state = -1;
    speech_stop = false;
    speech_may_load = false;
    speech_queue.clear();
    speech_failed = false;
    speech_busy = false;
}

}  // namespace window_backend

using namespace window_backend;

// Speech needs the sound and the voice data of espeak-ng; the voice itself
// loads on the speech thread while the game goes on.
bool speech_data_found() {
    espeak_ng_InitializePath(nullptr);
    const char *path = nullptr;
    espeak_Info(&path);
    struct stat st;
    return path && stat((std::string(path) + "/phontab").c_str(), &st) == 0;
}

bool dev_speech_available() {
    if (speech_state >= 0) return speech_state == 1;
    speech_state = 0;
    open_audio();
    if (!audio_ready) return false;
    if (!speech_data_found()) {
        std::fprintf(stderr, "quadrelle: no speech: espeak-ng could not start\n");
        return false;
    }
    speech_stop = false;
    speech_failed = false;
    speech_busy = false;
    speech_thread = std::thread(speech_main);
    speech_state = 1;
    return true;
}

void plat_speak(const char *text) {
    if (speech_state != 1 || speech_failed) return;
    start_audio_device();
    {
        std::lock_guard<std::mutex> lock(speech_mutex);
        speech_queue.emplace_back(text);
        speech_busy = true;
    }
    speech_cv.notify_one();
}
