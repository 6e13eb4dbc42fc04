// Runs a question or a puzzle try in-process on the headless backend: a fresh
// directory with the fixture files, the machine started as the game starts
// it, a dealt board, the message panels plain light blue, a key script, and
// the trace of what was drawn, spoken and played.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame/game_state.h"
#include "frame/program.h"
#include "frame/random.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "quiz/board_deal.h"
#include "quiz/question_db.h"
#include "support/fixtures.h"
#include "support/headless_run.h"

class QuizRun : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/quadrel-quiz-run-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        write_fixtures(dir_.string());
        headless_reset();
        headless_set_in_process(true);
    }
    void TearDown() override {
        headless_reset();
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Starts the machine, deals board 0, paints the whole screen light blue
    // (so every text the run leaves behind shows), seeds the generator with
    // seed and runs prepare() then body() under the key script. Returns the
    // end reason ("" when the body returned by itself).
    std::string run(const std::string &script, uint32_t seed, const std::function<void()> &prepare,
                    const std::function<void()> &body, bool speech = true) {
        std::ofstream("keys.txt") << script;
        std::vector<std::string> args = {"quadrel-headless", "--keys", "keys.txt", "--trace",
                                         "trace.jsonl"};
        if (speech) args.push_back("--speech");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        std::string error;
        EXPECT_TRUE(headless_configure(int(argv.size()), argv.data(), &error)) << error;
        reset_game_state();
        std::string reason;
        try {
            init_program();
            deal_board(0);
            std::memset(plat_frame(), 9, SCREEN_W * SCREEN_H);
            plat_frame_changed();
            seed_random(seed);
            prepare();
            start_ = read_trace_file("trace.jsonl").size();
            body();
        } catch (const headless_exit &e) {
            reason = e.reason;
        }
        frame_.assign(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H);
        trace_ = read_trace_file("trace.jsonl");
        return reason;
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

    // The events of the body, in order.
    std::vector<trace_event> body_events() const {
        std::vector<trace_event> out;
        for (size_t i = start_; i < trace_.size(); i++)
            if (trace_[i].ev != "idle") out.push_back(trace_[i]);
        return out;
    }
    // The texts of the body in one colour, as "x,y:s", priming left out.
    std::vector<std::string> drawn(int colour) const {
        std::vector<std::string> out;
        for (const auto &e : body_events())
            if (e.ev == "text" && e.num("c") == colour && !(e.num("x") == 1 && e.num("y") == 1))
                out.push_back(std::to_string(e.num("x")) + "," + std::to_string(e.num("y")) + ":" +
                              e.str("s"));
        return out;
    }
    std::vector<std::string> spoken() const {
        std::vector<std::string> out;
        for (const auto &e : body_events())
            if (e.ev == "speak") out.push_back(e.str("s"));
        return out;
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

    std::filesystem::path dir_, old_;
    std::vector<trace_event> trace_;
    std::vector<uint8_t> frame_;
    size_t start_ = 0;  // the first trace event of the body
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
