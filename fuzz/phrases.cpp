// Fuzz target: the fill-in phrase file. The input is fillin.db; a phrase is
// chosen and its letters hidden under the question squares of a board.
#include <cstring>

#include "fuzz_support.h"
#include "quiz/fillin_db.h"
#include "services/screen.h"
#include "state/game_state.h"
#include "state/random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    fuzz_put("fillin.db", data, size);
    fuzz_run({}, [] {
        open_graphics();
        seed_random(1);
        for (int s = 1; s <= 100; s++) {
            // Squares 1 to 80 get the question kinds 1 to 16, five of each; 81 to 100 get the
            // special kinds 17 to 20. A letter of -1 marks a square with none.
            square_kind[s] = int8_t(s <= 80 ? 1 + s % 16 : 17 + s % 4);
            square_letter[s] = -1;
        }
        place_fillin();
        // strnlen stops at the array's end, so a length equal to its size means no terminator was
        // found.
        size_t len = strnlen(fillin_answer, sizeof fillin_answer);
        if (len == sizeof fillin_answer) fuzz_fail("a phrase without its end");
        // Counts up for each letter of the phrase and down for each lettered square, so zero means
        // equally many of both.
        int letters = 0;
        for (size_t i = 0; i < len; i++) {
            char c = fillin_answer[i];
            if (c != ' ' && (c < 'a' || c > 'z')) fuzz_fail("a phrase character outside a-z");
            if (c != ' ') letters++;
        }
        for (int s = 1; s <= 100; s++) {
            if (square_letter[s] == -1) continue;
            letters--;
            if (square_kind[s] > 16) fuzz_fail("a letter under a special square");
            if (square_letter[s] < 1 || square_letter[s] > 26) fuzz_fail("a letter outside a-z");
        }
        if (letters != 0) fuzz_fail("letters and squares do not match");
        // A character is 16 pixels wide, half of it 8: ten characters start at 320 - 80 = 240.
        if (fillin_x != 320 - 8 * int(len)) fuzz_fail("the phrase is not centred");
    });
    return 0;
}
