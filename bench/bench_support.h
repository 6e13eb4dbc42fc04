// What the benchmarks share: a scratch game directory holding copies of the
// real data files, made the current directory for the whole run.
#pragma once
#include <string>

// Makes (once) and enters the scratch directory; the path. It is removed when
// the program ends.
const std::string &bench_dir();
// The headless machine back at its start, in-process, with the game state
// reset, the board positions filled in, the picture buffer there and the
// graphics screen open with its font.
void bench_fresh_screen();
