// Whole games through the headless driver, played like a player who reads
// the screen: a game of one round runs into the bonus round, the hall of
// fame is written and kept across runs, Enter plays again and Esc leaves.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/headless_run.h"

namespace {

struct hof_row {
    std::string name;
    int32_t value;
};

// hof.dat as two tables of rows (the file must be whole).
std::vector<std::vector<hof_row>> decode_hof(const std::string &file) {
    std::vector<std::vector<hof_row>> tables(2);
    size_t i = 0;
    for (auto &table : tables)
        for (int r = 0; r < 10; r++) {
            hof_row row;
            while (i < file.size() && file[i] != 0) row.name += file[i++];
            i++;
            uint32_t v = 0;
            for (int b = 0; b < 4 && i < file.size(); b++, i++)
                v |= uint32_t(uint8_t(file[i])) << (8 * b);
            row.value = int32_t(v);
            table.push_back(row);
        }
    EXPECT_EQ(i, file.size());
    return tables;
}

// Plays one run to its end prompt's answer: the title cut short, the saved
// form confirmed, every question answered right, every offer declined, the
// bonus board's squares 41-65 picked and both bonus puzzles solved.
headless_result play(const std::string &dir, const std::string &final_key,
                     std::vector<std::string> *spoken = nullptr) {
    headless_options o;
    o.dir = dir;
    o.seed = 11;
    o.speech = true;
    headless_session s(o);
    std::deque<std::string> queue = {"Space", "wait 3000"};
    std::string last;
    bool ended = false;
    for (int step = 0; step < 3000 && s.running(); step++) {
        for (const auto &e : s.until_idle())
            if (e.ev == "speak") {
                last = e.str("s");
                if (spoken) spoken->push_back(last);
            }
        if (!s.running()) break;
        if (queue.empty()) {
            queue = fixture_keys_for(last, ended, final_key);
            if (queue.empty()) break;
        }
        s.send(queue.front());
        queue.pop_front();
    }
    return s.finish();
}

class WholeGame : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quadrel-whole-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        FixtureOptions f;
        f.picture_entries = 2;  // one board picture, "picture ab"
        f.fillin_entries = 1;   // one phrase, "fill aa"
        write_fixtures(dir_, f);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void saved_form(const std::string &name) {
        std::string form = "1 1 " + name;
        form.resize(44, ' ');
        write_file(dir_ + "/playcfg.dat", bytes(form.begin(), form.end()));
    }
    std::string dir_;
};

TEST_F(WholeGame, BonusRoundAndHallOfFameKeptAcrossRuns) {
    saved_form("Ann");
    std::vector<std::string> said;
    headless_result r = play(dir_, "Esc", &said);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.timed_out);
    ASSERT_FALSE(r.events("exit").empty());
    EXPECT_TRUE(r.has_text("Ann gets to play the bonus round."));
    EXPECT_TRUE(r.has_text(" Select 25 squares, Ann."));
    EXPECT_EQ(r.texts("Congratulations.  You are correct.").size(), 4u);  // shown, erased x2
    EXPECT_TRUE(r.has_text("Quadrelle(tm) Hall of Fame"));

    bool found = false;
    auto tables = decode_hof(r.file("hof.dat", &found));
    ASSERT_TRUE(found);
    EXPECT_EQ(tables[0][0].name, "Ann");
    int32_t score = tables[0][0].value;
    EXPECT_EQ(score % 4, 0);  // both bonus puzzles doubled it
    EXPECT_EQ(tables[1][0].name, "Ann");
    EXPECT_EQ(tables[1][0].value, score * 10);  // one square in the whole game
    for (int t = 0; t < 2; t++)
        for (int row = 1; row < 10; row++) EXPECT_EQ(tables[t][row].name, "") << row;
    auto ann = r.texts("Ann");
    ASSERT_GE(ann.size(), 2u);
    EXPECT_EQ(ann[ann.size() - 2].num("c"), 12);  // both new rows in light red
    EXPECT_EQ(ann.back().num("c"), 12);
    EXPECT_EQ(ann.back().num("x"), 392);
    EXPECT_EQ(r.screen.at(0, 0), 0);  // left to text mode
    std::vector<std::string> hof_opens;
    for (const auto &e : r.events("open"))
        if (e.str("name") == "hof.dat")
            hof_opens.push_back(e.str("mode") + (e.flag("ok") ? "" : "!"));
    EXPECT_EQ(hof_opens, (std::vector<std::string>{"rb!", "wb"}));  // none yet, then written

    // A second game: the table keeps Ann and takes Bob in.
    saved_form("Bob");
    headless_result r2 = play(dir_, "Enter");
    EXPECT_FALSE(r2.timed_out);
    auto tables2 = decode_hof(r2.file("hof.dat"));
    std::vector<std::string> names;
    for (const auto &row : tables2[0]) names.push_back(row.name);
    int32_t bob = 0;
    for (const auto &row : tables2[0])
        if (row.name == "Bob") bob = row.value;
    if (bob >= score)
        EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Ann", "", "", "", "", "", "", "", ""}));
    else
        EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "", "", "", "", "", "", "", ""}));
    // Enter played again: the set-up form came back, with no exit.
    EXPECT_EQ(r2.texts("Complete the following information.").size(), 2u);
    EXPECT_TRUE(r2.events("exit").empty());
    EXPECT_EQ(r2.end_reason(), "script");
}

}  // namespace
