// Test fixtures for running pieces of the game in-process on the headless
// backend.
//
//   TempDirTest        each test in a fresh empty directory, made the current
//                      one (the game reads and writes its files there) and
//                      removed afterwards, even when a test made it read-only.
//   InProcessTest      also the headless backend reset and in in-process mode
//                      around each test: a key script (keys.txt), the trace
//                      (trace.jsonl), and the end of a run caught.
//   InProcessGameTest  also the font file in the directory and the game state
//                      reset before and after each test.
//   ScriptRunTest      an InProcessTest that runs a piece of the game under a
//                      key script and keeps the screen and the trace it left,
//                      with readers for the texts drawn and spoken.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "state/game_state.h"
#include "support/headless_run.h"

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir_, old_;
};

class InProcessTest : public TempDirTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Prepares a run: the key script in keys.txt, the trace in trace.jsonl,
    // then the further options. False (with the reason) when the driver
    // refuses an option or a script line.
    bool configure(const std::string &script, const std::vector<std::string> &extra = {},
                   std::string *error = nullptr);
    // The same, failing the test on a refusal.
    void start(const std::string &script, const std::vector<std::string> &extra = {});
    // The trace written so far, all of it or the events of one kind.
    std::vector<trace_event> trace() const;
    std::vector<trace_event> trace(const std::string &ev) const;
    // Runs f until the run ends (script used up, exit or max-ms); the
    // headless_exit it ended with.
    template <class F>
    headless_exit run_to_end(F f) {
        try {
            f();
        } catch (const headless_exit &e) {
            return e;
        }
        ADD_FAILURE() << "the run did not end";
        return {-1, ""};
    }
};

class InProcessGameTest : public InProcessTest {
  protected:
    void SetUp() override;
    void TearDown() override;
};

class ScriptRunTest : public InProcessTest {
  protected:
    // Runs a piece of the game under the key script (and the further driver
    // options): the game state is reset, setup() runs, then body() until it
    // returns or the run ends. Keeps the screen in frame_ and the trace in
    // trace_. Returns the end reason ("" when body returned by itself).
    std::string run_piece(const std::string &script, const std::vector<std::string> &extra,
                          const std::function<void()> &setup, const std::function<void()> &body);

    // The events from start_ on, idle events left out.
    std::vector<trace_event> body_events() const;
    // The text events (any colour) whose string is s.
    std::vector<trace_event> texts(const std::string &s) const;
    // The texts drawn in one colour, in order, as "x,y:s", priming left out.
    std::vector<std::string> drawn(int colour) const;
    std::vector<std::string> spoken() const;
    uint8_t px(int x, int y) const;
    // How many pixels of the rectangle hold colour c.
    int count(int x, int y, int w, int h, uint8_t c) const;

    std::vector<trace_event> trace_;
    std::vector<uint8_t> frame_;
    size_t start_ = 0;  // the first trace event that body_events() gives
};
