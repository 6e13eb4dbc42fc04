/*
 * Sets up what the benchmarks run on: a temporary directory of copied data files and a headless
 * game at its start. The directory's path sits in one string, which also tells whether it has been
 * made and what to remove at exit. A directory, copy or screen that fails ends the program with
 * status 1.
 */
#include "bench_support.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "game_data_files.h"
#include "platform/headless/headless.h"
#include "services/screen.h"
#include "state/game_state.h"

namespace fs = std::filesystem;

namespace {

std::string scratch;

void remove_scratch() {
    std::error_code ec;
    // Leaves the directory first, since some systems refuse to remove the current one.
    fs::current_path(fs::temp_directory_path(), ec);
    if (!scratch.empty()) fs::remove_all(scratch, ec);
}

}  // namespace

const std::string &bench_dir() {
    if (!scratch.empty()) return scratch;
    std::string pattern = (fs::temp_directory_path() / "quadrel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("quadrel_bench: mkdtemp");
        std::exit(1);
    }
    scratch = pattern;
    // Registered before the copying, so the exit after a failed copy removes the directory too.
    std::atexit(remove_scratch);
    const fs::path data = fs::path(QUADREL_SOURCE_DIR) / "data";
    for (const char *name : {GAME_DATA_FILE_NAMES}) {
        std::error_code ec;
        fs::copy_file(data / name, fs::path(scratch) / name, ec);
        if (ec) {
            std::fprintf(stderr, "quadrel_bench: cannot copy %s: %s\n", name, ec.message().c_str());
            std::exit(1);
        }
    }
    fs::current_path(scratch);
    return scratch;
}

void bench_fresh_screen() {
    bench_dir();
    headless_reset();
    headless_set_in_process(true);
    reset_game_state();
    init_square_pos();
    // Static because picture_buf still points here after the return.
    static uint8_t picture_memory[36000];
    if (picture_buf == nullptr) picture_buf = picture_memory;
    if (open_graphics() != 0) {
        std::fprintf(stderr, "quadrel_bench: the screen or its font did not open\n");
        std::exit(1);
    }
    ega_xor_mode();
}
