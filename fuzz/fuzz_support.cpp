/*
 * Gives the fuzz targets a private directory and runs pieces of the game in it, many inputs to one
 * process. The set-up happens at the first call; a flag and a path keep its result for later calls
 * and for the removal at exit. Files go by bare name into the current directory, so a target sets
 * up first, then writes its input, then runs the game code.
 */
#include "fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "game_data_files.h"
#include "state/game_state.h"
#if __has_include("platform/headless/headless.h")
#include "platform/headless/headless.h"
#else
#include "platform/headless.h"
#endif
#include "platform/platform.h"
#include "services/screen.h"

namespace fs = std::filesystem;

namespace {

bool ready = false;
fs::path work_dir;

void remove_work_dir() {
    std::error_code ec;
    if (!work_dir.empty()) fs::remove_all(work_dir, ec);
}

}  // namespace

void fuzz_setup() {
    if (ready) return;
    ready = true;
    std::string pattern = (fs::temp_directory_path() / "quadrel-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fuzz_fail("cannot make a working directory");
    work_dir = pattern;
    std::atexit(remove_work_dir);
    for (const char *name : {GAME_DATA_FILE_NAMES}) {
        std::error_code ec;
        // A file that cannot be copied is left out and the set-up goes on.
        fs::copy_file(fs::path(QUADREL_SOURCE_DIR) / "data" / name, work_dir / name, ec);
    }
    fs::current_path(work_dir);
    if (!picture_buf) picture_buf = static_cast<uint8_t *>(std::calloc(36000, 1));
    // Comes after the change of directory, because the font is read from the current one.
    fuzz_run({}, [] { open_graphics(); });
}

void fuzz_put(const char *name, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(name, "wb");
    if (!f) fuzz_fail("cannot write a file");
    // An empty input skips the write and still leaves an empty file.
    if (size > 0 && std::fwrite(data, 1, size, f) != size) fuzz_fail("cannot write a file");
    std::fclose(f);
}

void fuzz_split(const uint8_t *data, size_t size, std::vector<uint8_t> *first,
                std::vector<uint8_t> *second) {
    // Bytes 5, 0 and three more give n = 5, cut to 3: the second part is then empty. Inputs under
    // two bytes give two empty parts.
    size_t n = size >= 2 ? size_t(data[0]) | size_t(data[1]) << 8 : 0;
    size_t rest = size >= 2 ? size - 2 : 0;
    if (n > rest) n = rest;
    const uint8_t *p = data + (size >= 2 ? 2 : size);
    first->assign(p, p + n);
    second->assign(p + n, p + rest);
}

bool fuzz_run(const std::vector<std::string> &options, const std::function<void()> &body) {
    std::vector<std::string> args = {"quadrel-headless"};
    args.insert(args.end(), options.begin(), options.end());
    // These pointers reach into the strings of args, which must stay unchanged while argv is used.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    headless_set_in_process(true);
    std::string error;
    if (!headless_configure(int(argv.size()), argv.data(), &error)) return false;
    reset_game_state();
    // The driver's exit counts as a normal end; any other exception passes through.
    try {
        body();
    } catch (const headless_exit &) {
    }
    return true;
}

void fuzz_fail(const char *what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}
