/*
 * Runs parts of the game inside the test process, each test in its own temporary directory. The
 * set-up steps build on each other: directory, headless backend, then game state. Keys and trace
 * go through keys.txt and trace.jsonl under relative names, so the current directory must stay the
 * test's own while they are used. run_piece configures a run, executes it and keeps the final
 * frame and trace in the fixture; the query methods read only those copies, so they give nothing
 * useful before it has been called.
 */
#include "support/in_process.h"

#include <stdlib.h>

#include <fstream>

#include "platform/platform.h"
#include "state/game_state.h"

namespace fs = std::filesystem;

void TempDirTest::SetUp() {
    old_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "quadrel-test-XXXXXX").string();
    // On failure this leaves SetUp with dir_ still empty, which TearDown checks before it removes
    // anything.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
}

void TempDirTest::TearDown() {
    // Goes back first, so the process doesn't stand in a directory that is about to be deleted.
    if (!old_.empty()) fs::current_path(old_);
    if (dir_.empty()) return;
    std::error_code ec;
    // Entries can't be deleted from a directory without write permission, so the owner's rights
    // are restored first.
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
}

void InProcessTest::SetUp() {
    TempDirTest::SetUp();
    headless_reset();
    headless_set_in_process(true);
}

void InProcessTest::TearDown() {
    headless_reset();
    TempDirTest::TearDown();
}

bool InProcessTest::configure(const std::string &script, const std::vector<std::string> &extra,
                              std::string *error) {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the driver reads it.
    std::ofstream("keys.txt") << script;
    std::vector<std::string> args = {"quadrel-headless", "--keys", "keys.txt", "--trace",
                                     "trace.jsonl"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    std::string why;
    bool ok = headless_configure(static_cast<int>(argv.size()), argv.data(), &why);
    if (error) *error = why;
    return ok;
}

void InProcessTest::start(const std::string &script, const std::vector<std::string> &extra) {
    std::string error;
    // A failed ASSERT returns only from start(); the calling test goes on unless it checks for the
    // failure.
    ASSERT_TRUE(configure(script, extra, &error)) << error;
}

std::vector<trace_event> InProcessTest::trace() const { return read_trace_file("trace.jsonl"); }

std::vector<trace_event> InProcessTest::trace(const std::string &ev) const {
    std::vector<trace_event> out;
    for (const trace_event &e : trace())
        if (e.ev == ev) out.push_back(e);
    return out;
}

void InProcessGameTest::SetUp() {
    InProcessTest::SetUp();
    // A fatal failure in the base SetUp only ends that function, so it has to be checked here.
    if (HasFatalFailure()) return;
    fs::copy_file(fs::path(quadrel_source_dir()) / "data" / "EGAVGA.BGI", dir_ / "EGAVGA.BGI");
    reset_game_state();
}

void InProcessGameTest::TearDown() {
    headless_reset();
    reset_game_state();
    TempDirTest::TearDown();
}

std::string ScriptRunTest::run_piece(const std::string &script,
                                     const std::vector<std::string> &extra,
                                     const std::function<void()> &setup,
                                     const std::function<void()> &body) {
    std::string error;
    EXPECT_TRUE(configure(script, extra, &error)) << error;
    reset_game_state();
    setup();
    std::string reason;
    try {
        // Only headless_exit counts as the end of a run; other exceptions pass through to the
        // test.
        body();
    } catch (const headless_exit &e) {
        reason = e.reason;
    }
    frame_.assign(plat_frame(), plat_frame() + SCREEN_W * SCREEN_H);
    trace_ = read_trace_file("trace.jsonl");
    return reason;
}

std::vector<trace_event> ScriptRunTest::body_events() const {
    std::vector<trace_event> out;
    for (size_t i = start_; i < trace_.size(); i++)
        if (trace_[i].ev != "idle") out.push_back(trace_[i]);
    return out;
}

std::vector<trace_event> ScriptRunTest::texts(const std::string &s) const {
    std::vector<trace_event> out;
    for (const auto &e : body_events())
        if (e.ev == "text" && e.str("s") == s) out.push_back(e);
    return out;
}

// A text "Hi" at x 10, y 20 becomes "10,20:Hi". Texts at 1,1 are left out.
std::vector<std::string> ScriptRunTest::drawn(int colour) const {
    std::vector<std::string> out;
    for (const auto &e : body_events())
        if (e.ev == "text" && e.num("c") == colour && !(e.num("x") == 1 && e.num("y") == 1))
            out.push_back(std::to_string(e.num("x")) + "," + std::to_string(e.num("y")) + ":" +
                          e.str("s"));
    return out;
}

std::vector<std::string> ScriptRunTest::spoken() const {
    std::vector<std::string> out;
    for (const auto &e : body_events())
        if (e.ev == "speak") out.push_back(e.str("s"));
    return out;
}

uint8_t ScriptRunTest::px(int x, int y) const {
    return frame_[static_cast<size_t>(y) * SCREEN_W + x];
}

int ScriptRunTest::count(int x, int y, int w, int h, uint8_t c) const {
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (px(i, j) == c) n++;
    return n;
}
