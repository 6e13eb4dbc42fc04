// The audio callback's work: one 256-sample block of the speaker's
// band-limited square wave at 48 kHz. A block lasts 256 / 48000 s = 5.33 ms
// of sound; that is the real-time budget the callback must stay well inside.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/common/tone_synth.h"

namespace {

constexpr int RATE = 48000;
constexpr int BLOCK = 256;
constexpr double BLOCK_S = double(BLOCK) / RATE;

// Reports the share of the real-time budget one block takes (wall-clock time
// of the loop, over the blocks rendered and the length of one block).
void report_budget(benchmark::State &state, std::chrono::steady_clock::time_point began) {
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
    double per_block = spent.count() / double(state.iterations());
    state.counters["budget_%"] = 100.0 * per_block / BLOCK_S;
    state.SetItemsProcessed(state.iterations() * BLOCK);
}

// A steady tone: the gate opened with the divisor, then block after block.
void BM_ToneBlock(benchmark::State &state) {
    const uint16_t divisor = uint16_t(state.range(0));
    tone_synth synth(RATE);
    float out[BLOCK];
    speaker_event open = {0.0, true, divisor};
    synth.render(out, BLOCK, 0.0, BLOCK_S, &open, 1);
    double t = BLOCK_S;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        synth.render(out, BLOCK, t, t + BLOCK_S, nullptr, 0);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        t += BLOCK_S;
    }
    report_budget(state, began);
}
BENCHMARK(BM_ToneBlock)->ArgName("divisor")->Arg(100)->Arg(1000)->Arg(20000);

// A block with a gate change in its middle: the gate closes and opens in turn
// (divisor 1000), so every block ramps the gain and starts a new state.
void BM_ToneBlockGateChange(benchmark::State &state) {
    tone_synth synth(RATE);
    float out[BLOCK];
    double t = 0.0;
    bool gate = true;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        speaker_event change = {t + BLOCK_S / 2, gate, 1000};
        synth.render(out, BLOCK, t, t + BLOCK_S, &change, 1);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        t += BLOCK_S;
        gate = !gate;
    }
    report_budget(state, began);
}
BENCHMARK(BM_ToneBlockGateChange);

}  // namespace
