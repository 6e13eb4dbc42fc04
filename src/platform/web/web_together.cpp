// Playing one game together: the host's page records every input the game
// reads into the stream and hands its bytes to the page (streamOut), which
// sends them to the others; a guest's game runs on those bytes instead of its
// own clock, keys and files. A guest runs fast-forward (no sound, no voice,
// a frame now and then) until it has all the bytes kept so far, then a little
// behind the host, paced by the host's clock; after a stall it runs unpaced,
// and without sound, until it is back in step. It never runs ahead of the
// bytes it has. A guest told it is live before any byte came (a saved game
// watched in the page, a room joined before its first byte) runs in step
// from the start. The
// page's side is Module.quadrel (page.js); the calls across
// are in web_lib.js; docs/stream-format.md has the stream's bytes.
#include "platform/web/web_together.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/backend.h"
#include "platform/common/pc.h"
#include "platform/common/stream_tap.h"
#include "platform/platform.h"

extern "C" {
// web_lib.js
int web_together_role();
int web_together_field(int which, char *buf, int size);
void web_stream_out(const uint8_t *data, size_t size);
void web_stream_wait();
void web_stream_wake();
void web_send_key(int b0, int b1);
void web_turn_end(int turn, const char *hash);
void web_game_end();
void web_stream_problem(const char *text);
void web_wait(int ms);
void web_speaker(int gate, int divisor);
}

namespace {

enum { ALONE = 0, HOST = 1, GUEST = 2 };
int role = ALONE;
bool started = false;
// Bytes the page brought before the game's main ran: the page may bring them
// before the program's constructors have run, so nothing here has one.
uint8_t *early = nullptr;
size_t early_size = 0;

// A guest's pacing: the host's clock at ms runs here at base_s + ms / 1000.
constexpr double BEHIND_S = 0.15;   // how far behind the host a guest runs
constexpr double CATCH_UP_S = 0.5;  // further behind than this: catching up, quietly
constexpr double YIELD_S = 0.05;    // unpaced, the page gets its events this often
constexpr double FAST_FRAME_S = 0.25;
bool page_live = false;        // the page said everything kept has arrived
bool live_from_start = false;  // ... before any byte came
uint64_t bytes_in = 0;
bool paced = false;  // in step: the head of the stream was reached after that
double base_s = 0;
uint64_t last_ms = 0;  // the host's clock at the record taken last
bool waiting_bytes = false;
bool quiet = true;
double last_yield_s = 0;
double last_fast_frame_s = 0;

double seconds_now() { return emscripten_get_now() / 1000.0; }

std::string field(int which) {
    char buf[256];
    int n = web_together_field(which, buf, sizeof buf);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

void out(const uint8_t *data, size_t size) { web_stream_out(data, size); }

void set_quiet(bool q) {
    if (q == quiet) return;
    quiet = q;
    // Back to sound: the speaker as the game has it now.
    if (!q)
        web_speaker(pc().speaker_gate() ? 1 : 0, pc().divisor);
    else
        web_speaker(0, pc().divisor);
}

// Unpaced: a frame now and then, and the page's events.
void run_unpaced(double now) {
    if (now - last_fast_frame_s >= FAST_FRAME_S) {
        web_show_frame(true);
        last_fast_frame_s = now;
    }
    if (now - last_yield_s >= YIELD_S) {
        web_wait(0);
        last_yield_s = seconds_now();
    }
}

}  // namespace

void together_start() {
    role = web_together_role();
    if (role == HOST) {
        std::string build = field(0);
        stream_record_to(build.empty() ? quadrel_build_id() : build, field(1), out);
    } else if (role == GUEST) {
        // The relay has matched the builds; a saved game carries its own.
        stream_play(field(0));
        if (early_size) stream_feed(early, early_size);
        dev_speech_available();
    }
    std::free(early);
    early = nullptr;
    early_size = 0;
    started = true;
}

void together_service() {
    if (role == HOST) stream_flush(true);
}

bool together_send_key(const uint8_t *bytes, size_t n) {
    if (role != GUEST) return false;
    if (n > 0) web_send_key(bytes[0], n > 1 ? bytes[1] : -1);
    return true;
}

bool together_quiet() { return role == GUEST && quiet; }

void together_turn_end(uint32_t turn, uint32_t hash) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    web_turn_end(int(turn), hex);
}

void together_game_end() { web_game_end(); }

// ---- the guest's devices for the stream tap -------------------------------------------

void dev_follow(uint64_t ms) {
    last_ms = ms;
    double now = seconds_now();
    if (!paced && live_from_start) {
        paced = true;
        base_s = now + BEHIND_S - ms / 1000.0;
    }
    if (!paced) {
        run_unpaced(now);
        return;
    }
    double due = base_s + ms / 1000.0;
    if (now > due + CATCH_UP_S) {
        set_quiet(true);
        run_unpaced(now);
        return;
    }
    set_quiet(false);
    while (now < due) {
        web_show_frame(false);
        int wait_ms = int((due - now) * 1000);
        web_wait(wait_ms < 17 ? (wait_ms < 1 ? 1 : wait_ms) : 17);
        now = seconds_now();
    }
    last_yield_s = now;
}

// The head of the stream: once the page has said it is live, the guest runs
// in step from here, a little behind the host.
bool dev_stream_more() {
    if (page_live && !paced) {
        paced = true;
        base_s = seconds_now() + BEHIND_S - last_ms / 1000.0;
    }
    waiting_bytes = true;
    web_show_frame(true);
    web_stream_wait();
    waiting_bytes = false;
    return true;
}

void dev_stream_problem(const char *text) {
    web_stream_problem(text);
    // The game stops reading: the page rejoins from the start.
    for (;;) web_wait(1 << 30);
}

void dev_stream_end(int code, const char *) { dev_exit(code); }

// ---- called by the page -------------------------------------------------------------------

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_key_owner() { return pc().key_owner; }

// This build's id as the game writes it into a stream's header when the page
// gives none (UTF8ToString of it): the window plays a page's saved game only
// when the two are the same.
EMSCRIPTEN_KEEPALIVE const char *web_build_id() { return quadrel_build_id(); }

EMSCRIPTEN_KEEPALIVE void web_key_bytes(int b0, int b1) {
    uint8_t b[2] = {uint8_t(b0), uint8_t(b1)};
    pc().keys.push(b, b1 < 0 ? 1 : 2);
}

EMSCRIPTEN_KEEPALIVE void web_stream_in(const uint8_t *data, int size) {
    if (size <= 0) return;
    bytes_in += uint64_t(size);
    if (!started) {
        uint8_t *more = static_cast<uint8_t *>(std::realloc(early, early_size + size_t(size)));
        if (!more) return;
        std::memcpy(more + early_size, data, size_t(size));
        early = more;
        early_size += size_t(size);
        return;
    }
    if (role != GUEST) return;
    stream_feed(data, size_t(size));
    if (waiting_bytes) web_stream_wake();
}

EMSCRIPTEN_KEEPALIVE void web_stream_live() {
    page_live = true;
    live_from_start = bytes_in == 0;
}

}  // extern "C"
