// The window watching a saved game (quadrelle --play FILE.qdstream): the game
// runs on the stream, paced by the recording's clock, and the window shows,
// sounds and speaks it as it went. Closing the window or Ctrl+C ends it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/common/backend.h"
#include "platform/common/pc.h"
#include "platform/common/stream_tap.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_shared.h"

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
