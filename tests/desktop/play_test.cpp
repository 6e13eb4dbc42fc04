// The window watching a saved game: quadrelle --play runs a stream that
// quadrel-headless --record wrote to its end, paced by the recording's clock,
// under SDL's dummy drivers, in a directory with none of the game's files;
// a stream cut short ends it with a plain message and exit status 3.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fixtures.h"
#include "support/headless_run.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class WindowPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quadrel-window-play-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directory(root_ + "/empty");
        fs::create_directory(root_ + "/home");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // quadrelle --play stream: its exit status, and how long it took.
    int watch(const std::string &stream, double *seconds) {
        std::string cmd = "cd '" + root_ + "/empty' && HOME='" + root_ +
                          "/home' XDG_CONFIG_HOME= XDG_DATA_HOME= SDL_VIDEODRIVER=dummy "
                          "SDL_AUDIODRIVER=dummy '" QUADRELLE_WINDOW_BIN "' --play '" +
                          stream + "' 2>'" + root_ + "/err'";
        auto start = std::chrono::steady_clock::now();
        int status = std::system(cmd.c_str());
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        err_ = slurp(root_ + "/err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string root_, err_;
};

TEST_F(WindowPlay, WatchesASavedGameToItsEndAtItsPace) {
    // The title cut short, the set-up form, then Ctrl-C: the game ends itself.
    headless_options o;
    o.seed = 3;
    o.speech = true;
    o.files = fixture_file_map();
    o.script = "Space\nwait 2500\nCtrl-C\n";
    std::string stream = root_ + "/game.qdstream";
    o.args = {"--record", stream};
    headless_result r = run_headless(o);
    ASSERT_FALSE(r.events("exit").empty()) << r.err;
    ASSERT_TRUE(r.has_text("Complete the following information."));
    double recorded_s = double(r.trace.back().t) / 1000;
    ASSERT_GT(recorded_s, 2.0);

    double took = 0;
    EXPECT_EQ(watch(stream, &took), r.exit_code) << err_;
    EXPECT_EQ(err_.find("stream"), std::string::npos) << err_;
    EXPECT_GE(took, recorded_s * 0.9) << "not paced by the recording's clock";
    EXPECT_LT(took, recorded_s + 30);
    EXPECT_TRUE(fs::is_empty(root_ + "/empty")) << "the window wrote into its directory";

    // Cut short: told, status 3.
    std::string cut = slurp(stream);
    std::ofstream(root_ + "/cut.qdstream", std::ios::binary) << cut.substr(0, cut.size() - 40);
    EXPECT_EQ(watch(root_ + "/cut.qdstream", &took), 3);
    EXPECT_NE(err_.find("ends before the game does"), std::string::npos) << err_;
}

}  // namespace
