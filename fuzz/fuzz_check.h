// The check of the fuzz targets that need no game: a broken promise ends the
// process loudly, so the fuzzer keeps the input.
#pragma once
#include <cstdio>
#include <cstdlib>

inline void fuzz_expect(bool holds, const char *what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}
