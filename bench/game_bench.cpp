// A whole seeded game on the headless driver's virtual clock, in-process,
// as the tests replay games: the title cut short, the set-up form filled in
// (one round, one question, one player), the question answered, both puzzle
// offers declined, the bonus round's 25 squares picked and both bonus puzzles
// answered wrongly, then Esc at the hall of fame. The trace is written, as in
// a test. Delays cost no real time; what is left is the game's own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "state/game_state.h"

namespace {

// The keys for seed 2 with speech on, from an empty directory (no playcfg.dat,
// no hof.dat).
std::string game_script() {
    std::string s =
        "Space\nwait 3000\n"        // the title cut short
        "type 1 1 Ann\nEnter\ny\n"  // the form: 1 round, 1 question, Ann
        "Space\n"                   // "Press any key to continue."
        "y\n"                       // the answer shown is correct
        "n\nn\n"                    // no fill-in, no picture puzzle
        "Space\n";                  // the bonus round begins
    // The bonus board: squares 41-65, row by row from the top left corner.
    for (int i = 0; i < 4; i++) s += "Left\n";
    for (int sq = 41; sq <= 65; sq++) {
        if (sq != 41) s += sq % 10 == 1 ? "Down\n" : "Right\n";
        if (sq % 10 == 1 && sq != 41)
            for (int i = 0; i < 9; i++) s += "Left\n";
        s += "x\n";
    }
    s += "y\n"                    // satisfied with the selections
         "type no idea\nEnter\n"  // the fill-in puzzle
         "type no idea\nEnter\n"  // the picture puzzle
         "Esc\n";                 // leave from the hall of fame
    return s;
}

void BM_WholeGameSeed2(benchmark::State &state) {
    bench_dir();
    std::ofstream("game-keys.txt") << game_script();
    std::vector<std::string> args = {"quadrel-headless", "--seed",          "2",
                                     "--speech",         "--keys",          "game-keys.txt",
                                     "--trace",          "game-trace.jsonl"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    double virtual_s = 0;
    auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::remove("playcfg.dat");
        std::remove("hof.dat");
        headless_reset();
        std::string why;
        if (!headless_configure(int(argv.size()), argv.data(), &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        reset_game_state();
        headless_set_in_process(true);
        std::string reason = "returned";
        try {
            plat_exit(game_main());
        } catch (const headless_exit &e) {
            reason = e.reason;
        }
        if (reason != "exit") {
            // The data or the game changed under the script.
            state.SkipWithError(("the game left its script (end: " + reason + ")").c_str());
            break;
        }
        virtual_s += double(headless_now()) / 1000.0;
    }
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
    headless_reset();
    // Virtual seconds of play per second of wall-clock time.
    if (spent.count() > 0) state.counters["x_real_time"] = virtual_s / spent.count();
    state.counters["virtual_s"] = benchmark::Counter(virtual_s, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeGameSeed2)->Unit(benchmark::kMillisecond);

}  // namespace
