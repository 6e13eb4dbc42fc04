// Loading a picture from the real data files: the index read, the record
// found and read, and its runs unpacked into the picture buffer (72,000
// pixels), as the game does for each new board.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "quiz/picture_db.h"
#include "state/game_state.h"
#include "state/random.h"

namespace {

// The title picture (entry 0): the same record every time.
void BM_LoadTitlePicture(benchmark::State &state) {
    bench_fresh_screen();
    for (auto _ : state) {
        load_picture(0);
        benchmark::DoNotOptimize(picture_buf);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadTitlePicture)->Unit(benchmark::kMicrosecond);

// A board picture drawn at random, as at each new board: the average over
// the board pictures.
void BM_LoadBoardPicture(benchmark::State &state) {
    bench_fresh_screen();
    seed_random(2);
    for (auto _ : state) {
        load_picture(1);
        benchmark::DoNotOptimize(picture_buf);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LoadBoardPicture)->Unit(benchmark::kMicrosecond);

}  // namespace
