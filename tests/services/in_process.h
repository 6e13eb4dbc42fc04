// Running pieces of the game in-process on the headless backend: a fresh
// temporary directory as the game's directory (with the font file), a key
// script, the trace, and the end of the run caught as an exception.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame/game_state.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "support/headless_run.h"

class InProcess : public ::testing::Test {
  protected:
    std::filesystem::path dir, old_cwd;

    void SetUp() override {
        namespace fs = std::filesystem;
        old_cwd = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "quadrel-svc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::copy_file(fs::path(quadrel_source_dir()) / "data" / "EGAVGA.BGI", dir / "EGAVGA.BGI");
        fs::current_path(dir);
        headless_reset();
        headless_set_in_process(true);
        reset_game_state();
    }
    void TearDown() override {
        headless_reset();
        reset_game_state();
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
    // Starts a run with this key script and the trace in trace.jsonl.
    void start(const std::string &script, std::vector<std::string> extra = {}) {
        std::ofstream("keys.txt") << script;
        std::vector<std::string> args = {"quadrel-headless", "--keys", "keys.txt", "--trace",
                                         "trace.jsonl"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        std::string why;
        ASSERT_TRUE(headless_configure(int(argv.size()), argv.data(), &why)) << why;
    }
    std::vector<trace_event> trace() { return read_trace_file("trace.jsonl"); }
    std::vector<trace_event> trace(const std::string &ev) {
        std::vector<trace_event> out;
        for (const trace_event &e : trace())
            if (e.ev == ev) out.push_back(e);
        return out;
    }
    // Runs f until the run ends (script used up, exit, or max-ms).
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
