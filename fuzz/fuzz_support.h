// What the fuzz targets share: a working directory of their own, the files a
// target writes into it, and a piece of the game run in-process on the
// headless backend (an error screen waiting for a key ends the piece).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Makes a fresh temporary directory the current one (once per process), with
// the game's data files from data/ copied in, and the font loaded.
void fuzz_setup();
// Writes a file of the working directory.
void fuzz_put(const char *name, const uint8_t *data, size_t size);
// Splits an input in two: the first two bytes (little-endian) give the
// length of the first part, cut to what is there.
void fuzz_split(const uint8_t *data, size_t size, std::vector<uint8_t> *first,
                std::vector<uint8_t> *second);
// Runs body with the game state reset, the driver configured with the given
// options (no key script unless the options name one) and in in-process
// mode; the end of the run (an error screen waiting for a key) is caught.
// False when the driver refused the options.
bool fuzz_run(const std::vector<std::string> &options, const std::function<void()> &body);
// Ends the process loudly: a fuzz target's own check failed.
[[noreturn]] void fuzz_fail(const char *what);
