// The speaker's sound inside the page's audio worklet: a small WebAssembly
// module of its own (quadrel-tone.wasm) running the same speaker stream and
// tone synthesis as the window, on the audio thread. The page posts the
// game's speaker changes to the worklet (tone_worklet.js), which hands them
// here and asks for each block of samples.
#include <emscripten.h>

#include "platform/common/speaker_stream.h"

namespace {

speaker_stream speaker;
constexpr int MAX_BLOCK = 4096;
float block[MAX_BLOCK];

}  // namespace

extern "C" {

// The worklet starts at rate with the speaker as it is, at time now
// (seconds, the worklet's clock).
EMSCRIPTEN_KEEPALIVE void tone_start(int rate, double now, int gate, int divisor) {
    speaker.set_state(gate != 0, static_cast<uint16_t>(divisor), now);
    speaker.start(rate, now);
}

// A speaker change at time (seconds, the worklet's clock).
EMSCRIPTEN_KEEPALIVE void tone_change(double time, int gate, int divisor) {
    speaker.set_state(gate != 0, static_cast<uint16_t>(divisor), time);
}

// Changes not yet taken into a block.
EMSCRIPTEN_KEEPALIVE int tone_pending() { return speaker.pending() ? 1 : 0; }

// n samples (at most MAX_BLOCK) for the window of time that ends at now.
EMSCRIPTEN_KEEPALIVE float *tone_render(int n, double now) {
    if (n > MAX_BLOCK) n = MAX_BLOCK;
    speaker.render(block, n, now);
    return block;
}

}  // extern "C"
