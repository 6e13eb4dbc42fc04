// Runs a question or a puzzle try in-process on the headless backend: a fresh
// directory with the fixture files, the machine started as the game starts
// it, a dealt board, the message panels plain light blue, a key script, and
// the trace of what was drawn, spoken and played.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "quiz/board_deal.h"
#include "quiz/question_db.h"
#include "services/startup.h"
#include "state/game_state.h"
#include "state/random.h"
#include "support/fixtures.h"
#include "support/headless_run.h"
#include "support/in_process.h"

class QuizRun : public ScriptRunTest {
  protected:
    void SetUp() override {
        ScriptRunTest::SetUp();
        if (HasFatalFailure()) return;
        write_fixtures(dir_.string());
    }

    // Starts the machine, deals board 0, paints the whole screen light blue
    // (so every text the run leaves behind shows), seeds the generator with
    // seed and runs prepare() then body() under the key script. Returns the
    // end reason ("" when the body returned by itself).
    std::string run(const std::string &script, uint32_t seed, const std::function<void()> &prepare,
                    const std::function<void()> &body, bool speech = true) {
        std::vector<std::string> extra;
        if (speech) extra.push_back("--speech");
        return run_piece(
            script, extra, [] {},
            [&] {
                init_program();
                deal_board(0);
                std::memset(plat_frame(), 9, SCREEN_W * SCREEN_H);
                plat_frame_changed();
                seed_random(seed);
                prepare();
                start_ = read_trace_file("trace.jsonl").size();
                body();
            });
    }

    // A question square of the dealt board, and the fixture record it holds.
    static int question_square() {
        for (int s = 1; s <= 100; s++)
            if (square_state[s] >= 0 && square_state[s] < 80) return s;
        return 0;
    }
    static int record_of(int square) {
        return fixture_question_number(question_text[square_state[square]]);
    }

    // The first text event of s in colour c (t = -1 when none).
    trace_event text_event(const std::string &s, int c, int nth = 0) const {
        for (const auto &e : body_events())
            if (e.ev == "text" && e.str("s") == s && e.num("c") == c && nth-- == 0) return e;
        trace_event none;
        none.t = -1;
        return none;
    }
    bool shown(const std::string &s) const { return text_event(s, 15).t >= 0; }
    // Pixels of the screen not in colour 9.
    int stray_pixels() const {
        int n = 0;
        for (uint8_t p : frame_) n += p != 9;
        return n;
    }
    static std::string centred(const std::string &s, int y) {
        return std::to_string((640 - 8 * int(s.size())) / 2) + "," + std::to_string(y) + ":" + s;
    }
};

// A seed after which the game's draws satisfy pred (pred draws with roll).
inline uint32_t find_seed(const std::function<bool()> &pred) {
    for (uint32_t seed = 1; seed < 100000; seed++) {
        seed_random(seed);
        if (pred()) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 1;
}

// The order in which a question shows its candidates when the player keeps
// saying N: the first draw, then draws that avoid the (three-entry) list of
// candidates already offered. N on the correct answer ends the question.
inline std::vector<int> candidate_order() {
    std::vector<int> order = {roll(4) - 1};
    while (order.back() != 0 && order.size() < 4) {
        int c;
        bool again;
        do {
            c = roll(4) - 1;
            again = false;
            for (size_t i = 0; i < order.size() && i < 3; i++) again = again || order[i] == c;
        } while (again);
        order.push_back(c);
    }
    return order;
}
