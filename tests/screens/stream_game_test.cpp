// Whole games recorded as game streams and played back: a player drives the
// game through the headless driver; the same keys run again with --record;
// --play then runs the game on the stream alone, in a directory of its own
// with none of the game's files, and must write the very same trace and
// screen, and nothing else. Damaged streams give a plain message and exit
// status 3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

void spit(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// How a driven game goes: the form as saved, the key that answers "Thanks
// for playing." (Esc leaves, Enter plays again), and a break (Ctrl-C) at
// the first question instead.
struct game_plan {
    const char *name;
    std::string form;  // playcfg.dat; "" keeps the one there
    std::string final_key;
    bool break_at_question = false;
};

// Plays like a player who reads the screen (every question answered right,
// every offer declined, the bonus board's squares 41-65, both bonus puzzles
// solved) and returns the script lines sent.
std::vector<std::string> drive(const std::string &dir, const game_plan &plan) {
    headless_options o;
    o.dir = dir;
    o.seed = 11;
    o.speech = true;
    headless_session s(o);
    std::vector<std::string> sent;
    std::deque<std::string> queue = {"Space", "wait 3000"};
    std::string last;
    bool ended = false;
    for (int step = 0; step < 3000 && s.running(); step++) {
        for (const auto &e : s.until_idle())
            if (e.ev == "speak") last = e.str("s");
        if (!s.running()) break;
        if (queue.empty()) {
            if (last.rfind("say right", 0) == 0 && plan.break_at_question)
                queue = {"wait 1500", "Ctrl-C"};
            else
                queue = fixture_keys_for(last, ended, plan.final_key);
            if (queue.empty()) break;
        }
        sent.push_back(queue.front());
        s.send(queue.front());
        queue.pop_front();
    }
    s.finish();
    return sent;
}

struct run_result {
    int code = -1;
    std::string trace, screen, err;
};

// quadrel-headless in dir with the given options, its trace, screen and
// standard error collected beside dir.
run_result run(const std::string &dir, const std::string &options) {
    std::string out = dir + ".out";
    std::string cmd = "cd '" + dir + "' && '" + quadrel_headless_bin() + "' " + options +
                      " --trace '" + out + ".trace' --screen '" + out + ".png' 2>'" + out + ".err'";
    int status = std::system(cmd.c_str());
    run_result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.trace = slurp(out + ".trace");
    r.screen = slurp(out + ".png");
    r.err = slurp(out + ".err");
    return r;
}

class GameStream : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quadrel-stream-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        game_ = root_ + "/game";
        fs::create_directory(game_);
        FixtureOptions f;
        f.picture_entries = 2;
        f.fillin_entries = 1;
        write_fixtures(game_, f);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Drives the plan, runs its keys again recording, and plays the stream
    // in an empty directory: the recording's run is returned.
    run_result record_and_play(const game_plan &plan) {
        if (!plan.form.empty()) {
            std::string form = plan.form;
            form.resize(44, ' ');
            write_file(game_ + "/playcfg.dat", bytes(form.begin(), form.end()));
        }
        // The driven run leaves its saves: the recorded run starts from the
        // same files.
        fs::path before = root_ + "/before";
        fs::remove_all(before);
        fs::copy(game_, before);
        std::vector<std::string> keys = drive(game_, plan);
        fs::remove_all(game_);
        fs::copy(before, game_);
        std::string script;
        for (const auto &k : keys) script += k + "\n";
        spit(root_ + "/keys.txt", script);
        stream_ = root_ + "/" + plan.name + ".qdstream";
        run_result rec = run(
            game_, "--seed 11 --speech --keys '" + root_ + "/keys.txt' --record '" + stream_ + "'");
        std::string empty = root_ + "/empty";
        fs::remove_all(empty);
        fs::create_directory(empty);
        run_result play = run(empty, "--play '" + stream_ + "'");
        EXPECT_EQ(play.code, rec.code) << play.err;
        EXPECT_TRUE(play.trace == rec.trace) << plan.name << ": the traces differ";
        EXPECT_TRUE(play.screen == rec.screen) << plan.name << ": the screens differ";
        EXPECT_TRUE(fs::is_empty(empty)) << "the player wrote into its directory";
        EXPECT_EQ(play.err, "");
        return rec;
    }

    std::string root_, game_, stream_;
};

TEST_F(GameStream, WholeGamesPlayBackToTheSameTraceAndScreen) {
    const game_plan plans[] = {
        {"two-players", "1 1 Ann       Bob", "Esc"},
        {"hall-kept-play-again", "1 1 Cy", "Enter"},
        {"break", "1 1 Di        Ed", "", true},
    };
    for (const game_plan &plan : plans) {
        SCOPED_TRACE(plan.name);
        run_result rec = record_and_play(plan);
        if (plan.break_at_question) {
            EXPECT_EQ(rec.trace.find("Hall of Fame"), std::string::npos);
            EXPECT_NE(rec.trace.find("\"ev\":\"exit\""), std::string::npos);
        } else {
            EXPECT_EQ(rec.code, 0) << rec.err;
            EXPECT_NE(rec.trace.find("Quadrelle(tm) Hall of Fame"), std::string::npos);
            // The game wrote the hall of fame where it was recorded.
            EXPECT_NE(rec.trace.find("{\"ev\":\"open\",\"t\":"), std::string::npos);
            EXPECT_TRUE(fs::exists(game_ + "/hof.dat"));
        }
        if (plan.final_key == "Enter") {
            EXPECT_NE(rec.trace.find("\"reason\":\"script\""), std::string::npos);
        }
    }
}

TEST_F(GameStream, DamagedStreamsAreRefusedWithAPlainMessage) {
    record_and_play({"whole", "1 1 Ann       Bob", "Esc"});
    std::string good = slurp(stream_);
    ASSERT_GT(good.size(), 1000u);
    std::string flipped = good;
    flipped[good.size() * 2 / 3] ^= 0x10;
    std::string other_build = good;
    other_build[7] ^= 0x01;  // a character of the build's id
    // This build's header, then a key where the game first asks for the seed.
    size_t header = 7 + uint8_t(good[6]);
    header += 1 + uint8_t(good[header]);
    std::string a_key = good.substr(0, header) + "\x03\x41";
    // The font file's record under another name.
    std::string other_file = good;
    size_t font = other_file.find("EGAVGA.BGI");
    ASSERT_NE(font, std::string::npos);
    other_file[font + 9] = 'X';
    const struct {
        const char *name;
        std::string bytes;
        const char *says;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 2), "ends before the game does"},
        {"cut in its header", good.substr(0, 5), "cut short in its header"},
        {"a flipped byte", flipped, "the game stream"},
        {"another build", other_build, "another build"},
        {"another kind of record", a_key,
         "where the game reads the seed asked for, it holds a key"},
        {"a file of another name", other_file,
         "the game opens EGAVGA.BGI, the stream holds EGAVGA.BGX"},
        {"no stream", "PK\x03\x04 something else", "no game stream"},
        {"empty", "", "cut short in its header"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        spit(root_ + "/bad.qdstream", c.bytes);
        std::string dir = root_ + "/bad";
        fs::remove_all(dir);
        fs::create_directory(dir);
        run_result r = run(dir, "--play '" + root_ + "/bad.qdstream'");
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.trace.find("\"reason\":\"stream\""), std::string::npos);
    }
}

}  // namespace
