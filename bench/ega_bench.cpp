// The EGA drawing primitives on the frame buffer, through the headless
// backend (whose frame-changed notice costs nothing, so this is the drawing
// alone). The screens that open with a clear, the game board's big panel,
// the board sweep, a big letter and a line of text.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "platform/platform.h"
#include "services/ega.h"
#include "services/screen.h"
#include "services/sound.h"

namespace {

// The clear every screen starts with: the whole screen ANDed to 0, then
// XORed with 1.
void BM_EgaClearScreenPair(benchmark::State &state) {
    bench_fresh_screen();
    for (auto _ : state) {
        ega_fill_box(0, 0, 350, 80, 0);
        ega_fill_box(0, 0, 350, 80, 1);
        benchmark::DoNotOptimize(plat_frame());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EgaClearScreenPair)->Unit(benchmark::kMicrosecond);

// The board's panel (520 x 190 pixels, framed, engraved corners).
void BM_EgaBoardPanel(benchmark::State &state) {
    bench_fresh_screen();
    for (auto _ : state) {
        ega_panel(112, 80, 190, 52, 0, 8);
        benchmark::DoNotOptimize(plat_frame());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EgaBoardPanel)->Unit(benchmark::kMicrosecond);

// The board sweep: 100 square frames XORed in with a new speaker divisor for
// each (the sweep itself has no waits).
void BM_EgaBoardSweep(benchmark::State &state) {
    bench_fresh_screen();
    for (auto _ : state) {
        board_sweep();
        benchmark::DoNotOptimize(plat_frame());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_EgaBoardSweep)->Unit(benchmark::kMicrosecond);

// One big letter of the fill-in puzzle (16 x 12 pixels).
void BM_EgaGlyph(benchmark::State &state) {
    bench_fresh_screen();
    for (auto _ : state) {
        ega_glyph(120, 100, 15, 17);
        benchmark::DoNotOptimize(plat_frame());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EgaGlyph);

// A 40-character line in the 8 x 8 font.
void BM_TextLine40(benchmark::State &state) {
    bench_fresh_screen();
    static const char line[] = "What is the name of the hot green paste?";
    static_assert(sizeof line == 41);
    setcolor(15);
    for (auto _ : state) {
        outtextxy(160, 285, line);
        benchmark::DoNotOptimize(plat_frame());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_TextLine40);

}  // namespace
