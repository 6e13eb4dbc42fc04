// Fuzz target: the font file. The input is EGAVGA.BGI; the graphics screen
// is opened with it and every character drawn, at the edges too.
#include "fuzz_support.h"
#include "services/screen.h"
#include "state/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    fuzz_put("EGAVGA.BGI", data, size);
    fuzz_run({}, [] {
        if (open_graphics() != 0) return;
        char all[97];
        for (int i = 0; i < 96; i++) all[i] = char(32 + i);
        all[96] = 0;
        for (int y : {-7, 0, 171, 343, 349})
            for (int x : {-9, 0, 320, 636}) {
                setcolor(x & 15);
                outtextxy(x, y, all);
            }
    });
    return 0;
}
