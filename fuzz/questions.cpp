// Fuzz target: the question files. The input is ques.db and quesph.db (see
// fuzz_split); a board's 80 questions are drawn from them with the
// synthesizer present, so both files are read.
#include <cstring>

#include "fuzz_support.h"
#include "quiz/question_db.h"
#include "services/screen.h"
#include "state/game_state.h"
#include "state/random.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    std::vector<uint8_t> shown, spoken;
    fuzz_split(data, size, &shown, &spoken);
    fuzz_put("ques.db", shown.data(), shown.size());
    fuzz_put("quesph.db", spoken.data(), spoken.size());
    fuzz_run({"--speech"}, [] {
        open_graphics();
        speech_present = 1;
        seed_random(1);
        load_questions();
        // Every slot holds strings that end inside it.
        for (int k = 0; k < 80; k++) {
            if (!std::memchr(question_text[k], 0, sizeof question_text[k]) ||
                !std::memchr(question_speech[k], 0, sizeof question_speech[k]))
                fuzz_fail("a question without its end");
            for (int c = 0; c < 4; c++)
                if (!std::memchr(answer_text[c][k], 0, sizeof answer_text[c][k]) ||
                    !std::memchr(answer_speech[c][k], 0, sizeof answer_speech[c][k]))
                    fuzz_fail("an answer without its end");
        }
    });
    return 0;
}
