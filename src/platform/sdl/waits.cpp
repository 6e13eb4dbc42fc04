// The window backend's time: key tests and key reads, delays, the sleeps
// until something is due, the timer tick and the clock.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/common/backend.h"
#include "platform/common/pc.h"
#include "platform/common/stream_tap.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_shared.h"

namespace window_backend {

// A game polling for keys: the first few empty key tests yield about a
// millisecond each, later ones sleep until something is due or an event comes.
constexpr int BUSY_KEY_TESTS = 3;
constexpr double IDLE_CAP_S = 0.1;

bool seed_given = false;
uint32_t seed_value = 0;

void run_ticks() { pc().run_ticks(seconds_now()); }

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

// How long the game thread may sleep before something is due.
double idle_limit(double now, double cap) {
    double until = std::min(cap, audio_rest_due(now));
    if (pc().tick_handler) until = std::min(until, pc().ticks.next_tick - now);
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

}  // namespace window_backend

using namespace window_backend;

// The seed the desktop program was given.
void sdl_backend_set_seed(uint32_t seed) {
    seed_given = true;
    seed_value = seed;
}

// ---- keyboard -------------------------------------------------------------------------------

bool dev_kbhit() {
    pc().check_break();
    service();
    pc().check_break();
    if (!pc().keys.empty()) {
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
    pc().check_break();
    return !pc().keys.empty();
}

uint8_t dev_getch() {
    empty_key_tests = 0;
    for (;;) {
        pc().check_break();
        service();
        pc().check_break();
        if (!pc().keys.empty()) {
            return pc().keys.take();
        }
        if (!core_open) {
            sleep_seconds(0.05);
            continue;
        }
        idle_wait(IDLE_CAP_S);
    }
}

// ---- time --------------------------------------------------------------------------------------

void dev_delay(unsigned ms) {
    empty_key_tests = 0;
    pc().check_break();
    double deadline = seconds_now() + ms / 1000.0;
    for (;;) {
        service();
        pc().check_break();
        double now = seconds_now();
        if (now >= deadline) break;
        sleep_seconds(std::min(deadline - now, idle_limit(now, 0.01)));
    }
}

int32_t dev_time() { return static_cast<int32_t>(std::time(nullptr)); }

uint64_t dev_millis() {
    static const steady::time_point start = steady::now();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count());
}

bool dev_seed_override(uint32_t *seed) {
    if (seed_given) *seed = seed_value;
    return seed_given;
}

// ---- a saved game watched (quadrelle --play FILE.qdstream) ---------------------------------
// The game runs on the stream, paced by the recording's clock, and the window
// shows, sounds and speaks it as it went; closing the window or Ctrl+C ends
// it. (Here with the other waits, so that the devices the stream tap calls
// are always linked in.)

namespace window_backend {
namespace {

std::string play_file;
bool started = false;
double start_s = 0;  // the real clock at the stream's clock 0
constexpr double STEP_S = 0.01;

[[noreturn]] void leave(int code) {
    sdl_backend_shutdown();
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace
}  // namespace window_backend

using namespace window_backend;

bool sdl_backend_play(const char *file, std::string *error) {
    FILE *f = std::fopen(file, "rb");
    if (!f) {
        *error = std::string("cannot read ") + file;
        return false;
    }
    play_file = file;
    stream_play(quadrel_build_id());
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) stream_feed(buf, n);
    std::fclose(f);
    return true;
}

// The record the game takes now was read at ms on the recording machine:
// wait until then, showing and hearing the window meanwhile.
void dev_follow(uint64_t ms) {
    if (!started) {
        started = true;
        start_s = seconds_now() - ms / 1000.0;
    }
    for (;;) {
        service();
        if (pc().break_pending) leave(0);
        double due = start_s + ms / 1000.0 - seconds_now();
        if (due <= 0) return;
        sleep_seconds(due < STEP_S ? due : STEP_S);
    }
}

bool dev_stream_more() { return false; }

void dev_stream_problem(const char *text) {
    std::fprintf(stderr, "quadrelle: %s: %s\n", play_file.c_str(), text);
    leave(3);
}

void dev_stream_end(int code, const char *) { leave(code); }
