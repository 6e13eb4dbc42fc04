// Fuzz target: the picture files. The input is picture.ndx and picture.db
// (see fuzz_split); the title picture and a board picture are loaded.
#include <cstring>

#include "fuzz_support.h"
#include "quiz/picture_db.h"
#include "services/screen.h"
#include "state/game_state.h"
#include "state/random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    std::vector<uint8_t> index, records;
    fuzz_split(data, size, &index, &records);
    fuzz_put("picture.ndx", index.data(), index.size());
    fuzz_put("picture.db", records.data(), records.size());
    fuzz_run({}, [] {
        open_graphics();
        seed_random(1);
        for (int random_pick : {0, 1, 1}) {
            load_picture(random_pick);
            if (strnlen(picture_answer, sizeof picture_answer) == sizeof picture_answer)
                fuzz_fail("an answer without its end");
            for (int l = 0; l < 2; l++)
                if (strnlen(puzzle_label[l], sizeof puzzle_label[l]) == sizeof puzzle_label[l])
                    fuzz_fail("a label without its end");
        }
    });
    return 0;
}
