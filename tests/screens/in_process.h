// Runs one screen of the game in-process on the headless backend: a fresh
// directory with the fixture data files, the machine started as the game
// starts it, a key script, and the trace of what was drawn and spoken.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "frame/game_state.h"
#include "frame/program.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "support/fixtures.h"
#include "support/headless_run.h"

class InProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        char tmpl[] = "/tmp/quadrel-screens-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
        headless_reset();
        headless_set_in_process(true);
    }
    void TearDown() override {
        headless_reset();
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The data files: by default one board picture ("picture ab") and one
    // phrase ("fill aa"), so the bonus round's puzzles are known in advance.
    void fixtures(int pictures = 2, int phrases = 1) {
        FixtureOptions o;
        o.picture_entries = pictures;
        o.fillin_entries = phrases;
        write_fixtures(dir_.string(), o);
    }

    // Runs body with the given key script, the voice present and on. The
    // game state is reset first; prepare() sets it before the body runs.
    // Returns the end reason ("" when body returned by itself).
    std::string run(const std::string &script, const std::function<void()> &prepare,
                    const std::function<void()> &body, uint32_t seed = 1) {
        std::ofstream("keys.txt") << script;
        std::string seed_text = std::to_string(seed);
        std::vector<std::string> args = {"quadrel-headless", "--keys",   "keys.txt", "--trace",
                                         "trace.jsonl",      "--speech", "--seed",   seed_text};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        std::string error;
        EXPECT_TRUE(headless_configure(int(argv.size()), argv.data(), &error)) << error;
        reset_game_state();
        init_program();
        prepare();
        std::string reason;
        try {
            body();
        } catch (const headless_exit &e) {
            reason = e.reason;
        }
        frame_.assign(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H);
        trace_ = read_trace_file("trace.jsonl");
        return reason;
    }

    std::vector<trace_event> texts(const std::string &s) const {
        std::vector<trace_event> out;
        for (const auto &e : trace_)
            if (e.ev == "text" && e.str("s") == s) out.push_back(e);
        return out;
    }
    // The texts drawn in one colour, in order, as "x,y:s".
    std::vector<std::string> drawn(int colour) const {
        std::vector<std::string> out;
        for (const auto &e : trace_)
            if (e.ev == "text" && e.num("c") == colour && !(e.num("x") == 1 && e.num("y") == 1))
                out.push_back(std::to_string(e.num("x")) + "," + std::to_string(e.num("y")) + ":" +
                              e.str("s"));
        return out;
    }
    std::vector<std::string> spoken() const {
        std::vector<std::string> out;
        for (const auto &e : trace_)
            if (e.ev == "speak") out.push_back(e.str("s"));
        return out;
    }
    uint8_t px(int x, int y) const { return frame_[size_t(y) * SCREEN_W + x]; }
    int count(int x, int y, int w, int h, uint8_t c) const {
        int n = 0;
        for (int j = y; j < y + h; j++)
            for (int i = x; i < x + w; i++)
                if (px(i, j) == c) n++;
        return n;
    }

    std::filesystem::path dir_, old_;
    std::vector<trace_event> trace_;
    std::vector<uint8_t> frame_;
};
