// The web backend: the game in a page. The frame goes to a 2D canvas, the
// speaker's changes to the page's audio worklet (the same tone synthesis as
// the window, on the browser's audio thread), the voice to the browser's
// speechSynthesis, and playcfg.dat and hof.dat to IndexedDB, read from there
// whenever the game opens them. The page's own scripts (page.js, audio.js,
// speech.js, saves.js) do the browser's side; the calls across are declared
// in web_lib.js.
//
// One thread: the game runs until it waits (a delay, a key test, a key read,
// a save being fetched), then sleeps through Asyncify, giving the page its
// events. Keys and the page's wake-ups call back into the exported function
// below while the game sleeps; it does not sleep itself.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/common/backend.h"
#include "platform/common/dos_keys.h"
#include "platform/common/ega_colour.h"
#include "platform/common/pc.h"
#include "platform/platform.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_together.h"

extern "C" {
// web_lib.js
void web_wait(int ms);
void web_key_wait();
int web_canvas_open();
void web_present(const uint8_t *rgba);
void web_text_mode();
int web_seed(uint32_t *seed);
void web_speaker(int gate, int divisor);
int web_speech_present();
void web_speak(const char *text);
void web_save_fetch(const char *path);
void web_persist(const char *path);
void web_stdout(const char *text);
void web_exit(int code);
}

namespace {

constexpr double PRESENT_S = 1.0 / 60;
// Nothing due: a wait that only a key (or the page) ends.
constexpr double NOTHING_DUE_S = 1e9;

double seconds_now() { return emscripten_get_now() / 1000.0; }

uint8_t rgba[SCREEN_W * SCREEN_H * 4];
uint32_t palette_rgba[16];
bool display_open = false;
bool frame_dirty = true;
double last_present = -1;

// Bumped by everything the game shows, sounds or waits for otherwise: a key
// test that sees no change since the previous one is in a loop that only
// polls (a delay in between, as in the title's pauses, keeps the
// millisecond, so such loops keep their length).
uint64_t activity = 0;
uint64_t activity_at_last_poll = ~uint64_t(0);

// The page's timers run late: a 1 ms yield takes 4 ms once timeouts nest,
// and a delay ends a little after its time. The lateness is paid back by
// the next delays (never below zero), so the game's pauses keep their
// length in sum, as the title's do on the PC. A wait for a key clears it;
// a long stall (a page in the background) is not paid back in a rush.
constexpr double MAX_OWED_S = 0.1;
double owed_s = 0;

void owe(double late_s) { owed_s = std::min(MAX_OWED_S, owed_s + std::max(0.0, late_s)); }

int speech_state = -1;  // -1 not asked, 0 none, 1 the browser speaks

void update_palette() {
    for (int i = 0; i < 16; i++) {
        uint8_t c[3];
        ega_value_rgb(pc().palette[i], c);
        // Canvas ImageData bytes: R, G, B, A (little-endian word).
        palette_rgba[i] =
            0xFF000000u | (uint32_t(c[2]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[0]);
    }
}

void present() {
    uint32_t *out = reinterpret_cast<uint32_t *>(rgba);
    const uint8_t *frame = pc().frame;
    for (int i = 0; i < SCREEN_W * SCREEN_H; i++) out[i] = palette_rgba[frame[i] & 15];
    web_present(rgba);
    last_present = seconds_now();
    frame_dirty = false;
}

void maybe_present() {
    if (display_open && frame_dirty && seconds_now() - last_present >= PRESENT_S * 0.9) present();
}

void service() {
    pc().run_ticks(seconds_now());
    maybe_present();
    together_service();
}

void check_break() { pc().check_break(); }

// Milliseconds until something is due (the tick, a waiting frame), at most
// cap; -1 when nothing is (a wait for a key alone).
int idle_ms(double now, double cap_s) {
    double until = cap_s;
    if (pc().tick_handler) until = std::min(until, pc().ticks.next_tick - now);
    if (display_open && frame_dirty) until = std::min(until, last_present + PRESENT_S - now);
    if (until >= NOTHING_DUE_S) return -1;
    return std::max(1, static_cast<int>(std::ceil(until * 1000)));
}

// The time to the next calendar second, which the game's clocks watch
// through plat_time (a loop that polls for a key may be timing an answer).
double until_next_second() {
    double ms = emscripten_date_now();
    return (std::floor(ms / 1000) + 1) - ms / 1000 + 0.002;
}

// ---- what the page hears of the machine ----------------------------------------

class page_devices final : public pc_devices {
  public:
    double seconds() override { return seconds_now(); }
    void frame_changed() override {
        frame_dirty = true;
        activity++;
    }
    void palette_changed() override {
        update_palette();
        frame_dirty = true;
        activity++;
    }
    // The speaker's changes go to the page's audio worklet.
    void speaker_changed(bool gate, uint16_t divisor) override {
        activity++;
        if (!together_quiet()) web_speaker(gate ? 1 : 0, divisor);
    }
    void text_mode() override {
        if (display_open) web_text_mode();
        display_open = false;
        update_palette();
    }
    void turn_ended(uint32_t turn, uint32_t hash) override { together_turn_end(turn, hash); }
    void game_ended() override { together_game_end(); }
} devices;

// playcfg.dat and hof.dat live in the page's storage: a save the game is
// about to open is read from there at that moment, as the window reads its
// disk (another tab may have written it), and a save replaced whole goes
// whole to it.
class page_saves final : public pc_save_store {
  public:
    void wanted(const char *name) override {
        const char *base = std::strrchr(name, '/');
        base = base ? base + 1 : name;
        if (strcasecmp(base, "playcfg.dat") == 0 || strcasecmp(base, "hof.dat") == 0)
            web_save_fetch(base);
    }
    void saved(const char *name) override { web_persist(resolve_dos_name(name).c_str()); }
} saves;

}  // namespace

// A guest playing the stream shows its frame from its pacing (web_together.cpp):
// now, or when a frame is due.
void web_show_frame(bool now) {
    if (now && display_open && frame_dirty)
        present();
    else
        maybe_present();
}

// ---- called by the page -----------------------------------------------------------

extern "C" {

// A keydown: 0 not the game's, 1 taken, 2 a break, 3 the full-screen switch.
EMSCRIPTEN_KEEPALIVE int web_key(const char *key, const char *code, int mods) {
    pc_mods m;
    m.shift = mods & 1;
    m.ctrl = mods & 2;
    m.alt = mods & 4;
    uint8_t b[2];
    size_t n = 0;
    switch (web_key_translate(key, code, m, b, &n)) {
        case web_key_action::bytes:
            if (together_send_key(b, n)) return 1;
            pc().keys.push(b, n);
            return 1;
        case web_key_action::break_key:
            pc().break_pending = true;
            return 2;
        case web_key_action::fullscreen:
            return 3;
        case web_key_action::none:
            break;
    }
    return 0;
}

// The game's F9 and F10 switches as the page's Voice and Sound buttons show
// them: bit 0 the voice is on, bit 1 the sound effects are on, bit 2 the
// browser has a voice to speak with.
EMSCRIPTEN_KEEPALIVE int web_switches() {
    return (pc().voice_switch ? 1 : 0) | (pc().sound_switch ? 2 : 0) | (speech_state == 1 ? 4 : 0);
}

}  // extern "C"

// ---- display ---------------------------------------------------------------------

bool dev_open_display() {
    if (display_open) return true;
    if (!web_canvas_open()) {
        std::fprintf(stderr, "quadrelle: cannot open the display: the page has no canvas#screen\n");
        return false;
    }
    display_open = true;
    update_palette();
    std::memset(pc().frame, 0, sizeof pc().frame);
    present();
    return true;
}

// ---- keyboard -----------------------------------------------------------------------

bool dev_kbhit() {
    check_break();
    service();
    check_break();
    if (!pc().keys.empty()) return true;
    // Nothing waits: give the page about a millisecond, or, when the game
    // only polls, sleep until something is due or the clock's next second.
    bool idle = activity == activity_at_last_poll;
    activity_at_last_poll = activity;
    if (idle) {
        web_wait(idle_ms(seconds_now(), until_next_second()));
    } else {
        double start = seconds_now();
        web_wait(1);
        owe(seconds_now() - start - 0.001);
    }
    return false;
}

uint8_t dev_getch() {
    activity++;
    owed_s = 0;
    for (bool told = false;; told = true) {
        check_break();
        service();
        check_break();
        if (!pc().keys.empty()) return pc().keys.take();
        // The page counts the key reads that wait (tests type on them).
        if (!told) web_key_wait();
        web_wait(idle_ms(seconds_now(), NOTHING_DUE_S));
    }
}

void plat_clear_typeahead() { pc().keys.clear(); }

// ---- time -----------------------------------------------------------------------------

void dev_delay(unsigned ms) {
    activity++;
    check_break();
    double length = ms / 1000.0;
    double credit = std::min(owed_s, length);
    owed_s -= credit;
    double deadline = seconds_now() + length - credit;
    for (;;) {
        service();
        check_break();
        double now = seconds_now();
        if (now >= deadline) {
            owe(now - deadline);
            break;
        }
        web_wait(idle_ms(now, deadline - now));
    }
}

int32_t dev_time() { return static_cast<int32_t>(std::time(nullptr)); }

uint64_t dev_millis() {
    static const double start = emscripten_get_now();
    return static_cast<uint64_t>(emscripten_get_now() - start);
}

bool dev_seed_override(uint32_t *seed) { return web_seed(seed) != 0; }

// ---- speech -----------------------------------------------------------------------------

// The browser's speech is there when it can speak at all: the answer comes
// at once, and the page holds the texts until its voice has loaded (or drops
// them when none ever comes), so the first frame never waits for a voice.
bool dev_speech_available() {
    if (speech_state < 0) speech_state = web_speech_present();
    return speech_state == 1;
}

void plat_speak(const char *text) {
    activity++;
    if (speech_state == 1 && !together_quiet()) web_speak(text);
}

// ---- process -------------------------------------------------------------------------------

void plat_stdout(const char *text) { web_stdout(text); }

void dev_exit(int code) {
    if (display_open) plat_text_mode();
    web_exit(code);
    // The page has stopped: the game sleeps for good.
    for (;;) web_wait(1 << 30);
}

int main() {
    pc().devices = &devices;
    pc().saves = &saves;
    together_start();
    plat_exit(game_main());
}
