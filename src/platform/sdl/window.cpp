// The window backend: the game in an SDL2 window, its speaker on the sound
// card and its voice from espeak-ng.
//
// Threads: the game runs on the main thread, which also owns the window and
// its events; everything the window needs happens inside the game's waits,
// key tests and key reads. The audio callback (SDL's thread) renders the
// speaker's tones (tone_synth.h) and mixes in the speech samples, which a
// speech thread makes with espeak-ng, one text after the other.
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/backend.h"
#include "platform/common/dos_keys.h"
#include "platform/common/png_out.h"
#include "platform/common/speaker_stream.h"
#include "platform/common/tick_pacer.h"
#include "platform/platform.h"

namespace {

using steady = std::chrono::steady_clock;

double seconds_now() {
    return std::chrono::duration<double>(steady::now().time_since_epoch()).count();
}

void sleep_seconds(double s) {
    if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

constexpr uint8_t ADAPTER_PALETTE[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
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
// A game polling for keys: the first few empty key tests yield about a
// millisecond each, later ones sleep until something is due or an event comes.
constexpr int BUSY_KEY_TESTS = 3;
constexpr double IDLE_CAP_S = 0.1;
constexpr float SPEECH_GAIN = 0.8f;
constexpr double SPEECH_BUFFER_S = 8.0;

// ---- state of the machine ------------------------------------------------------

uint8_t frame[SCREEN_W * SCREEN_H];
uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
uint32_t palette_argb[16];
bool frame_dirty = true;

bool core_open = false;
SDL_Window *window = nullptr;
// The window's own pixels, drawn by the scaler below: only what changed is
// scaled and sent to the display. Without a window surface (some video
// drivers have none) an SDL renderer draws instead.
SDL_Surface *surface = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *frame_texture = nullptr;
SDL_Texture *scaled_texture = nullptr;
int scaled_w = 0, scaled_h = 0;
bool window_dirty = false;
double last_present = 0;
double refresh_s = 1.0 / 60;
bool fullscreen = false;

dos_key_buffer keys;
bool in_flush = false;
bool break_pending = false;
void (*break_handler)() = nullptr;

uint8_t port61 = 0x30;
uint16_t divisor = 0;

tick_handler_t tick = nullptr;
tick_pacer ticks;

// ---- audio ------------------------------------------------------------------------

bool audio_ready = false;  // the audio subsystem is up; the device opens on demand
SDL_AudioDeviceID audio_device = 0;
std::atomic<double> last_sound{0};  // when the last block with sound was made
void (*audio_block_hook)(const float *, int) = nullptr;
void (*present_hook)() = nullptr;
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

bool start_audio_device();

void speaker_changed() {
    bool gate = (port61 & 3) == 3;
    if (!speaker.set_state(gate, divisor, seconds_now())) return;
    // A resting device wakes when the gate opens (and takes the state then).
    if (!audio_device && gate) start_audio_device();
}

// ---- speech -------------------------------------------------------------------------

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
        std::fprintf(stderr, "quadrel: no speech: espeak-ng could not start\n");
        speech_failed = true;
        speech_busy = false;
        return;
    }
    if (espeak_SetVoiceByName("en-us") != EE_OK) espeak_SetVoiceByName("en");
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

// ---- opening and closing ------------------------------------------------------------

void update_palette_argb() {
    for (int i = 0; i < 16; i++) {
        uint8_t rgb[3];
        ega_value_rgb(palette[i], rgb);
        palette_argb[i] = 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
    }
}

bool ensure_core() {
    if (core_open) return true;
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "quadrel: SDL: %s\n", SDL_GetError());
        return false;
    }
    core_open = true;
    update_palette_argb();
    return true;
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
        std::fprintf(stderr, "quadrel: no sound: %s\n", SDL_GetError());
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
        std::fprintf(stderr, "quadrel: no sound: %s\n", SDL_GetError());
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
    if (!audio_device || (port61 & 3) == 3 || speech_busy) return 1e9;
    return std::max(0.05, last_sound + AUDIO_REST_S - now);
}

void maybe_rest_audio(double now) {
    if (!audio_device || (port61 & 3) == 3 || speech_busy) return;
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

// ---- the desktop program's additions: window set-up, the window as left,
// the seed, the screenshot key.

sdl_window_setup window_setup;
sdl_window_setup left_window;
bool window_was_open = false;
bool seed_given = false;
uint32_t seed_value = 0;
sdl_screenshot_fn screenshot_fn = nullptr;
double title_reset_at = 0;

void remember_window() {
    window_was_open = true;
    left_window.fullscreen = fullscreen;
    if (!fullscreen) SDL_GetWindowSize(window, &left_window.width, &left_window.height);
}

void take_screenshot() {
    const char *said = screenshot_fn ? screenshot_fn(frame, palette) : nullptr;
    if (!window || !said || !*said) return;
    SDL_SetWindowTitle(window, (std::string("Quadrelle - ") + said).c_str());
    title_reset_at = seconds_now() + 4;
}

void restore_title() {
    if (title_reset_at > 0 && seconds_now() >= title_reset_at) {
        title_reset_at = 0;
        if (window) SDL_SetWindowTitle(window, "Quadrelle");
    }
}

void close_window() {
    if (window) remember_window();
    title_reset_at = 0;
    if (scaled_texture) SDL_DestroyTexture(scaled_texture);
    if (frame_texture) SDL_DestroyTexture(frame_texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) {
        SDL_StopTextInput();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    scaled_texture = frame_texture = nullptr;
    renderer = nullptr;
    surface = nullptr;
    window = nullptr;
    scaled_w = scaled_h = 0;
    fullscreen = false;
}

// ---- presenting ----------------------------------------------------------------------

// The picture's place in the window: the largest 4:3 rectangle, centred (each
// of the 350 lines 480 / 350 = 1.37 times as tall as a pixel is wide).
SDL_Rect picture_rect(int ow, int oh) {
    SDL_Rect r;
    if (static_cast<int64_t>(ow) * 3 > static_cast<int64_t>(oh) * 4) {
        r.h = oh;
        r.w = oh * 4 / 3;
    } else {
        r.w = ow;
        r.h = ow * 3 / 4;
    }
    r.x = (ow - r.w) / 2;
    r.y = (oh - r.h) / 2;
    return r;
}

// ---- the window surface: a sharp bilinear scaler of what changed -------------

// Makes the pages of a buffer present in one call before it is first written:
// a page fault is costly on some virtual machines, and the first frame would
// otherwise take one for every page of the surface and of the buffers below.
// Only a hint: the contents are unchanged and a refusal costs nothing.
void prefault(void *start, size_t size) {
#ifdef MADV_POPULATE_WRITE
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t from = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    uintptr_t to = reinterpret_cast<uintptr_t>(start) + size;
    madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)size;
#endif
}

// The frame as last drawn, in the surface's pixel format.
uint32_t shown[SCREEN_W * SCREEN_H];
bool shown_valid = false;
// The same frame as colour indexes, the colours of the palette then, and which
// colours each line holds: a line that kept its indexes and holds none of the
// colours that changed is skipped with one comparison.
uint8_t shown_index[SCREEN_W * SCREEN_H];
uint32_t shown_px[16];
uint16_t line_colours[SCREEN_H];

// The window's surface, its pages made present (it is new after every change
// of the window), and the first time the scaler's buffers too.
SDL_Surface *window_surface() {
    static bool buffers_present = false;
    SDL_Surface *got = SDL_GetWindowSurface(window);
    if (got) prefault(got->pixels, static_cast<size_t>(got->pitch) * got->h);
    if (got && !buffers_present) {
        prefault(shown, sizeof shown);
        prefault(shown_index, sizeof shown_index);
        buffers_present = true;
    }
    return got;
}

// Changes are found and redrawn in bands of lines.
constexpr int BAND_H = 14;
constexpr int BANDS = SCREEN_H / BAND_H;
static_assert(BANDS * BAND_H == SCREEN_H);

// Where each output column (row) of the picture takes its colours: the two
// frame columns (rows) around its sampling point and the weight 0-256 of the
// second.
struct axis_map {
    std::vector<int> first, second;
    std::vector<uint16_t> weight;
};
axis_map cols, rows;
SDL_Rect mapped{0, 0, 0, 0};  // the picture's place the maps were made for

// Sharp bilinear, as the renderer path does it: the frame enlarged by a whole
// number k (the least that reaches the picture's size) with nearest
// neighbour, then sampled linearly at the output's pixel centres.
void make_axis(axis_map &m, int out, int in) {
    int k = std::max(1, (out + in - 1) / in);
    int big = k * in;
    m.first.resize(out);
    m.second.resize(out);
    m.weight.resize(out);
    for (int x = 0; x < out; x++) {
        double u = (x + 0.5) * big / out - 0.5;
        int i = static_cast<int>(std::floor(u));
        double f = u - i;
        if (i < 0) i = 0, f = 0;
        if (i >= big - 1) i = big - 1, f = 0;
        int a = i / k, b = std::min(i + 1, big - 1) / k;
        int w = static_cast<int>(std::lround(f * 256));
        if (a == b || w == 0) b = a, w = 0;
        if (w == 256) a = b, w = 0;
        m.first[x] = a;
        m.second[x] = b;
        m.weight[x] = static_cast<uint16_t>(w);
    }
}

// Each byte of p and q mixed, q with weight w of 256 (channel order does not
// matter).
inline uint32_t mix(uint32_t p, uint32_t q, uint32_t w) {
    if (p == q || w == 0) return p;
    uint32_t v = 256 - w;
    uint32_t rb = (((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

// Output columns [x0, x1) and rows [y0, y1) of the picture, from `shown`.
void scale_rect(int x0, int x1, int y0, int y1) {
    auto *base = static_cast<uint8_t *>(surface->pixels);
    for (int y = y0; y < y1; y++) {
        const uint32_t *a = shown + rows.first[y] * SCREEN_W;
        const uint32_t *b = shown + rows.second[y] * SCREEN_W;
        uint32_t wy = rows.weight[y];
        auto *out = reinterpret_cast<uint32_t *>(base + (mapped.y + y) * surface->pitch) + mapped.x;
        for (int x = x0; x < x1; x++) {
            int c0 = cols.first[x], c1 = cols.second[x];
            uint32_t wx = cols.weight[x];
            uint32_t top = mix(a[c0], a[c1], wx);
            out[x] = wy ? mix(top, mix(b[c0], b[c1], wx), wy) : top;
        }
    }
}

// The output span [lo, hi) whose samples touch frame lines [from, to].
void output_span(const axis_map &m, int from, int to, int *lo, int *hi) {
    int n = static_cast<int>(m.first.size());
    *lo = static_cast<int>(std::lower_bound(m.second.begin(), m.second.end(), from) -
                           m.second.begin());
    *hi = static_cast<int>(std::upper_bound(m.first.begin(), m.first.end(), to) - m.first.begin());
    *lo = std::min(*lo, n);
}

// Draws into the window surface what changed since the last time (all of it
// after the window changed) and sends those parts to the display. False when
// nothing changed.
bool draw_surface() {
    bool full = window_dirty || !shown_valid || !surface;
    if (window_dirty || !surface) {
        surface = window_surface();
        if (!surface) return false;
    }
    SDL_Rect dest = picture_rect(surface->w, surface->h);
    if (dest.w != mapped.w || dest.h != mapped.h) {
        make_axis(cols, dest.w, SCREEN_W);
        make_axis(rows, dest.h, SCREEN_H);
        full = true;
    }
    if (dest.x != mapped.x || dest.y != mapped.y) full = true;
    mapped = dest;
    uint32_t px[16];
    for (int i = 0; i < 16; i++) {
        uint8_t rgb[3];
        ega_value_rgb(palette[i], rgb);
        px[i] = SDL_MapRGB(surface->format, rgb[0], rgb[1], rgb[2]);
    }
    uint16_t recoloured = 0;
    for (int i = 0; i < 16; i++) {
        if (!shown_valid || px[i] != shown_px[i]) recoloured |= static_cast<uint16_t>(1u << i);
        shown_px[i] = px[i];
    }
    // The changed columns of each band.
    int lo[BANDS], hi[BANDS];
    bool any = false;
    for (int band = 0; band < BANDS; band++) {
        int l = SCREEN_W, h = -1;
        for (int y = band * BAND_H; y < (band + 1) * BAND_H; y++) {
            const uint8_t *src = frame + y * SCREEN_W;
            uint8_t *index = shown_index + y * SCREEN_W;
            bool moved = std::memcmp(src, index, SCREEN_W) != 0;
            if (!moved && !(line_colours[y] & recoloured) && shown_valid) continue;
            uint32_t *dst = shown + y * SCREEN_W;
            uint16_t colours = 0;
            for (int x = 0; x < SCREEN_W; x++) {
                uint8_t c = src[x] & 15;
                colours |= static_cast<uint16_t>(1u << c);
                uint32_t v = px[c];
                if (v != dst[x]) {
                    dst[x] = v;
                    l = std::min(l, x);
                    h = std::max(h, x);
                }
            }
            line_colours[y] = colours;
            if (moved) std::memcpy(index, src, SCREEN_W);
        }
        if (full) l = 0, h = SCREEN_W - 1;
        lo[band] = l;
        hi[band] = h;
        any |= h >= 0;
    }
    shown_valid = true;
    if (!any) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (full) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect sent[BANDS];
    int n = 0;
    for (int band = 0; band < BANDS; band++) {
        if (hi[band] < 0) continue;
        int x0, x1, y0, y1;
        output_span(cols, lo[band], hi[band], &x0, &x1);
        output_span(rows, band * BAND_H, (band + 1) * BAND_H - 1, &y0, &y1);
        if (x0 >= x1 || y0 >= y1) continue;
        scale_rect(x0, x1, y0, y1);
        sent[n++] = SDL_Rect{mapped.x + x0, mapped.y + y0, x1 - x0, y1 - y0};
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full)
        SDL_UpdateWindowSurface(window);
    else if (n > 0)
        SDL_UpdateWindowSurfaceRects(window, sent, n);
    return true;
}

// Sharp bilinear: the frame is first enlarged by whole numbers with nearest
// neighbour to at least the picture's size, then scaled down to it with
// linear filtering, so pixel edges stay crisp without uneven pixel sizes.
void render_frame() {
    void *pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < SCREEN_H; y++) {
            uint32_t *row =
                reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) + y * pitch);
            const uint8_t *src = frame + y * SCREEN_W;
            for (int x = 0; x < SCREEN_W; x++) row[x] = palette_argb[src[x] & 15];
        }
        SDL_UnlockTexture(frame_texture);
    }
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    SDL_Rect dest = picture_rect(ow, oh);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    int kx = std::max(1, (dest.w + SCREEN_W - 1) / SCREEN_W);
    int ky = std::max(1, (dest.h + SCREEN_H - 1) / SCREEN_H);
    if (info.max_texture_width > 0)
        kx = std::max(1, std::min(kx, info.max_texture_width / SCREEN_W));
    if (info.max_texture_height > 0) {
        ky = std::max(1, std::min(ky, info.max_texture_height / SCREEN_H));
    }
    SDL_Texture *source = frame_texture;
    if (info.flags & SDL_RENDERER_TARGETTEXTURE) {
        if (!scaled_texture || scaled_w != kx * SCREEN_W || scaled_h != ky * SCREEN_H) {
            if (scaled_texture) SDL_DestroyTexture(scaled_texture);
            scaled_w = kx * SCREEN_W;
            scaled_h = ky * SCREEN_H;
            scaled_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_TARGET, scaled_w, scaled_h);
            if (scaled_texture) SDL_SetTextureScaleMode(scaled_texture, SDL_ScaleModeLinear);
        }
        if (scaled_texture && SDL_SetRenderTarget(renderer, scaled_texture) == 0) {
            SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            source = scaled_texture;
        }
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, source, nullptr, &dest);
}

// QUADREL_REPORT_FIRST_FRAME set: the CPU time used so far and the calendar
// time of the first frame shown, in nanoseconds, on standard error (for the
// start-up benchmark).
void report_first_frame() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    if (!std::getenv("QUADREL_REPORT_FIRST_FRAME")) return;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    auto cpu_ms = [](int who) {
        rusage use{};
        getrusage(who, &use);
        return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
               (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
    };
    double game_thread = cpu_ms(RUSAGE_THREAD);
    // The figures the benchmark reads: the process's CPU and the time, last.
    std::fprintf(
        stderr,
        "quadrel: first frame, %.1f ms of CPU on the game's thread, %.1f ms of CPU, at %lld\n",
        game_thread, cpu_ms(RUSAGE_SELF), static_cast<long long>(ns.count()));
}

void present() {
    if (!window) return;
    bool shown_now = true;
    if (renderer) {
        render_frame();
        SDL_RenderPresent(renderer);
    } else {
        shown_now = draw_surface();
    }
    if (shown_now) {
        if (!speech_may_load) {
            {
                std::lock_guard<std::mutex> lock(speech_mutex);
                speech_may_load = true;
            }
            speech_cv.notify_all();
        }
        report_first_frame();
        if (present_hook) present_hook();
        last_present = seconds_now();
    }
    frame_dirty = false;
    window_dirty = false;
}

// At most once per display refresh, and only when something changed.
void maybe_present() {
    if (window && (frame_dirty || window_dirty) &&
        seconds_now() - last_present >= refresh_s * 0.9) {
        present();
    }
}

// ---- events and keys -------------------------------------------------------------------

void toggle_fullscreen() {
    remember_window();
    fullscreen = !fullscreen;
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    window_dirty = true;
}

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

void run_ticks() { ticks.run(tick, seconds_now()); }

// What every wait, key test and key read does: the window's events, the
// timer tick, presenting.
void service() {
    if (!core_open) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle_event(e);
    run_ticks();
    restore_title();
    maybe_present();
    maybe_rest_audio(seconds_now());
}

void check_break() {
    if (break_pending && break_handler) {
        break_pending = false;
        break_handler();
    }
}

// How long the game thread may sleep before something is due.
double idle_limit(double now, double cap) {
    double until = std::min(cap, audio_rest_due(now));
    if (tick) until = std::min(until, ticks.next_tick - now);
    if (window && (frame_dirty || window_dirty))
        until = std::min(until, last_present + refresh_s * 0.9 - now);
    return std::max(0.0, until);
}

// The time to the next calendar second, which the game's clocks watch through
// plat_time (time() may follow the precise clock a little late).
double until_next_second() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    double s = std::chrono::duration<double>(since).count();
    if (static_cast<int64_t>(std::time(nullptr)) < static_cast<int64_t>(s)) return 0.002;
    return std::floor(s) + 1.0 - s + 0.002;
}

// Sleeps until a tick, a presentation or a clock second is due, or an event
// comes (with a window), at most cap seconds.
void idle_wait(double cap) {
    double wait = std::min(idle_limit(seconds_now(), cap), until_next_second());
    if (window) {
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(wait * 1000)));
    } else {
        sleep_seconds(wait);
    }
}

int empty_key_tests = 0;  // in a row, with no wait or key read between

}  // namespace

// ---- test and main entry points ------------------------------------------------------

void sdl_backend_shutdown() {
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
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    if (audio_ready) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_ready = false;
    audio_tried = false;
    speaker.stop();
    speech_pcm.clear();
    close_window();
    if (core_open) SDL_Quit();
    core_open = false;
    keys.clear();
    break_pending = false;
}

bool sdl_backend_read_pixel(int x, int y, uint8_t rgb[3]) {
    if (!window) return false;
    if (!renderer) {
        if (frame_dirty || window_dirty || !surface) draw_surface();
        frame_dirty = window_dirty = false;
        if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return false;
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
        auto *row = static_cast<uint8_t *>(surface->pixels) + y * surface->pitch;
        uint32_t px = reinterpret_cast<uint32_t *>(row)[x];
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_GetRGB(px, surface->format, &rgb[0], &rgb[1], &rgb[2]);
        return true;
    }
    render_frame();
    SDL_Rect r{x, y, 1, 1};
    uint32_t px = 0;
    bool ok = SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4) == 0;
    SDL_RenderPresent(renderer);
    rgb[0] = static_cast<uint8_t>(px >> 16);
    rgb[1] = static_cast<uint8_t>(px >> 8);
    rgb[2] = static_cast<uint8_t>(px);
    return ok;
}

bool sdl_backend_output_size(int *w, int *h) {
    if (!window) return false;
    if (!renderer) {
        SDL_GetWindowSizeInPixels(window, w, h);
        return true;
    }
    return SDL_GetRendererOutputSize(renderer, w, h) == 0;
}

bool sdl_backend_audio_open() {
    open_audio();
    return start_audio_device();
}

bool sdl_backend_audio_running() { return audio_device != 0; }

void sdl_backend_set_present_hook(void (*hook)()) { present_hook = hook; }

void sdl_backend_set_audio_hook(void (*hook)(const float *samples, int n)) {
    audio_block_hook = hook;
}

void sdl_backend_set_window_setup(const sdl_window_setup &setup) { window_setup = setup; }

bool sdl_backend_left_window(sdl_window_setup *left) {
    if (window && !fullscreen) SDL_GetWindowSize(window, &left_window.width, &left_window.height);
    if (window) left_window.fullscreen = fullscreen;
    *left = left_window;
    return window_was_open || window;
}

void sdl_backend_set_seed(uint32_t seed) {
    seed_given = true;
    seed_value = seed;
}

void sdl_backend_set_screenshot(sdl_screenshot_fn fn) { screenshot_fn = fn; }

// ---- display -----------------------------------------------------------------------------

bool plat_open_display() {
    if (window) return true;
    if (!ensure_core()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "quadrel: cannot open the display: %s\n", SDL_GetError());
        return false;
    }
    // The largest whole multiple of 640 x 480 that fits the screen comfortably.
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = std::max(1, std::min(usable.w * 9 / 10 / 640, usable.h * 9 / 10 / 480));
    }
    int width = 640 * scale, height = 480 * scale;
    if (window_setup.width > 0 && window_setup.height > 0) {
        width = window_setup.width;
        height = window_setup.height;
    }
    // The window's pixels are our own (see draw_surface), not a texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window = SDL_CreateWindow("Quadrelle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    shown_valid = false;
    mapped = SDL_Rect{0, 0, 0, 0};
    if (window) {
        surface = window_surface();
        if (surface && surface->format->BytesPerPixel != 4) {
            std::fprintf(stderr, "quadrel: cannot open the display: %d-bit pixels\n",
                         surface->format->BitsPerPixel);
            close_window();
            return false;
        }
    }
    if (window && !surface) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer) {
        frame_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, SCREEN_W, SCREEN_H);
    }
    if (!frame_texture && !surface) {
        std::fprintf(stderr, "quadrel: cannot open the display: %s\n", SDL_GetError());
        close_window();
        if (!window) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (frame_texture) SDL_SetTextureScaleMode(frame_texture, SDL_ScaleModeNearest);
    SDL_SetWindowMinimumSize(window, 320, 240);
    if (window_setup.fullscreen) toggle_fullscreen();
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
        refresh_s = 1.0 / mode.refresh_rate;
    }
    SDL_StartTextInput();
    std::memset(frame, 0, sizeof frame);
    frame_dirty = true;
    present();
    return true;
}

uint8_t *plat_frame() { return frame; }

void plat_frame_changed() { frame_dirty = true; }

void plat_set_palette(int reg, uint8_t value) {
    palette[reg & 15] = value & 63;
    update_palette_argb();
    frame_dirty = true;
}

uint8_t plat_get_palette(int reg) { return palette[reg & 15]; }

void plat_text_mode() {
    close_window();
    std::memcpy(palette, ADAPTER_PALETTE, sizeof palette);
    update_palette_argb();
}

// ---- keyboard -------------------------------------------------------------------------------

bool plat_kbhit() {
    check_break();
    service();
    check_break();
    if (!keys.empty()) {
        empty_key_tests = 0;
        return true;
    }
    // Nothing waits: give the processor away for about a millisecond, or,
    // when the game keeps asking, until the next thing is due.
    if (++empty_key_tests <= BUSY_KEY_TESTS || !core_open) {
        sleep_seconds(0.001);
        return false;
    }
    idle_wait(IDLE_CAP_S);
    service();
    check_break();
    return !keys.empty();
}

uint8_t plat_getch() {
    empty_key_tests = 0;
    for (;;) {
        check_break();
        service();
        check_break();
        if (!keys.empty()) {
            return keys.take();
        }
        if (!core_open) {
            sleep_seconds(0.05);
            continue;
        }
        idle_wait(IDLE_CAP_S);
    }
}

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

// ---- speaker and tick ------------------------------------------------------------------------

uint8_t plat_port61_read() { return port61; }

void plat_port61_write(uint8_t value) {
    open_audio();
    port61 = value;
    speaker_changed();
}

void plat_speaker_divisor(uint16_t value) {
    open_audio();
    divisor = value;
    speaker_changed();
}

void plat_set_tick_handler(tick_handler_t handler) {
    if (handler && !tick) ticks.start(seconds_now());
    tick = handler;
}

tick_handler_t plat_get_tick_handler() { return tick; }

// ---- time --------------------------------------------------------------------------------------

void plat_delay(unsigned ms) {
    empty_key_tests = 0;
    check_break();
    double deadline = seconds_now() + ms / 1000.0;
    for (;;) {
        service();
        check_break();
        double now = seconds_now();
        if (now >= deadline) break;
        sleep_seconds(std::min(deadline - now, idle_limit(now, 0.01)));
    }
}

int32_t plat_time() { return static_cast<int32_t>(std::time(nullptr)); }

uint64_t plat_millis() {
    static const steady::time_point start = steady::now();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count());
}

bool plat_seed_override(uint32_t *seed) {
    if (seed_given) *seed = seed_value;
    return seed_given;
}

// ---- speech
// ----------------------------------------------------------------------------------------

// Speech needs the sound and the voice data of espeak-ng; the voice itself
// loads on the speech thread while the game goes on.
bool speech_data_found() {
    espeak_ng_InitializePath(nullptr);
    const char *path = nullptr;
    espeak_Info(&path);
    struct stat st;
    return path && stat((std::string(path) + "/phontab").c_str(), &st) == 0;
}

bool plat_speech_available() {
    if (speech_state >= 0) return speech_state == 1;
    speech_state = 0;
    open_audio();
    if (!audio_ready) return false;
    if (!speech_data_found()) {
        std::fprintf(stderr, "quadrel: no speech: espeak-ng could not start\n");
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

// ---- trace hooks, files and process ------------------------------------------------------------

void plat_trace_text(int, int, int, const char *) {}
void plat_trace_key(int) {}
void backend_trace_open(const char *, const char *, bool) {}

void plat_stdout(const char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void plat_exit(int code) {
    sdl_backend_shutdown();
    std::fflush(stdout);
    std::exit(code);
}
