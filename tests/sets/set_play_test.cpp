// A set file made from a spreadsheet and played: quadrelle-db import -o
// FILE.quadrelle, check and dump of it, and the game given the set file on
// its command line (set_driver: the headless driver with the window game's
// set reading) showing the set's question, with its saves kept apart by
// title and content.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/sets/set_archive.h"
#include "set_zip.h"
#include "sets.h"
#include "support/headless_run.h"

namespace fs = std::filesystem;

namespace {

const char *const QUESTION = "Which colour do you get from blue and yellow?";

// Cuts the title short, fills in the form (one round of one question, one
// player) and confirms it, stops the cursor: the question is up.
const char *const TO_THE_QUESTION =
    "x\nwait 3000\ntype 0101ANN\nEnter\ny\nwait 9000\nx\nwait 4000\n";

struct tool_run {
    int status = -1;
    std::string out;
};

tool_run run_tool(const std::string &args) {
    tool_run r;
    std::string cmd = std::string(QUADRELLE_DB_BIN) + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class SetPlay : public ::testing::Test {
  protected:
    std::string root, data = quadrel_source_dir() + "/data";
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/quadrelle-setplay-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data-home").c_str(), 1);
        put(root + "/colours.csv",
            "category,question,answer,wrong1,wrong2,wrong3\n"
            "ART," +
                std::string(QUESTION) + ",Green,Purple,Orange,Brown\n");
    }
    void TearDown() override { fs::remove_all(root); }

    // The set of the one question, as import makes it.
    std::string make_set(const std::string &name, const std::string &title) {
        std::string file = root + "/" + name;
        qdb::ManifestOptions opts;
        opts.title = title;
        std::string log;
        EXPECT_EQ(qdb::import_set_command({root + "/colours.csv"}, file, opts, data, log), 0)
            << log;
        return file;
    }

    headless_result play(const std::string &set) {
        headless_options o;
        o.binary = SET_DRIVER_BIN;
        o.args = {"--set", set};
        o.script = TO_THE_QUESTION;
        o.seed = 3;
        o.bgi = false;  // the font comes from the game's data, as installed
        o.dir = root + "/cwd";
        fs::create_directories(o.dir);
        fs::copy_file(data + "/EGAVGA.BGI", o.dir + "/EGAVGA.BGI",
                      fs::copy_options::overwrite_existing);
        return run_headless(o);
    }

    std::vector<std::string> save_dirs() {
        std::vector<std::string> out;
        for (auto &e : fs::directory_iterator(root + "/data-home/quadrelle/sets"))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SetPlay, TheGameGivenASetFileShowsItsQuestionAndKeepsItsSavesApart) {
    std::string set = make_set("colours.quadrelle", "Colours");
    headless_result r = play(set);
    ASSERT_EQ(r.end_reason(), "script") << r.err;
    bool shown = false;
    for (const trace_event &e : r.events("text"))
        shown = shown || e.str("s").find("blue and yellow") != std::string::npos;
    EXPECT_TRUE(shown) << "the set's question is not on the screen";
    // The set's own set-up, in a save folder named by its title and content.
    std::vector<std::string> saves = save_dirs();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].rfind("Colours-", 0), 0u) << saves[0];
    EXPECT_EQ(saves[0].size(), 8u + 16u);
    std::string saved = root + "/data-home/quadrelle/sets/" + saves[0];
    EXPECT_EQ(fs::file_size(saved + "/playcfg.dat"), 44u);
    EXPECT_FALSE(fs::exists(root + "/cwd/playcfg.dat"));

    // The same set elsewhere keeps the same saves; its data files in the
    // cache are not written again.
    std::string cache = root + "/cache/quadrelle/sets/" + saves[0].substr(8);
    struct stat before {};
    ASSERT_EQ(stat((cache + "/ques.db").c_str(), &before), 0);
    fs::create_directories(root + "/elsewhere");
    fs::copy_file(set, root + "/elsewhere/renamed.quadrelle");
    play(root + "/elsewhere/renamed.quadrelle");
    EXPECT_EQ(save_dirs().size(), 1u);
    struct stat after {};
    ASSERT_EQ(stat((cache + "/ques.db").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // Another title is another set, with its own saves.
    play(make_set("other.quadrelle", "Other colours"));
    EXPECT_EQ(save_dirs().size(), 2u);
}

TEST_F(SetPlay, ABadSetFileIsRefusedByTheGameWithItsLine) {
    put(root + "/bad.quadrelle", "not a zip at all");
    headless_result r = play(root + "/bad.quadrelle");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(root + "/bad.quadrelle: is no set file"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root + "/cache"));
    EXPECT_FALSE(fs::exists(root + "/data-home"));
}

// The example class quiz's sheets into a set file with the tool's command
// line, then check and dump of the set file.
TEST_F(SetPlay, ToolImportsSheetsIntoASetFileThenChecksAndDumpsIt) {
    std::string quiz = root + "/class quiz.quadrelle";
    std::string sheets = data + "/examples/class-quiz/";
    tool_run r = run_tool("import -o '" + quiz + "' --base " + data +
                          " --title 'Class 4B' --author 'Ms Rivera' --language en-GB '" + sheets +
                          "questions.csv' '" + sheets + "phrases.csv'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(quiz + ": \"Class 4B\" (en-GB)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("quadrelle-db-"), std::string::npos) << r.out;  // no temporary names

    qset::ReadResult set = qset::read_set_file(quiz);
    ASSERT_TRUE(set.set);
    EXPECT_EQ(set.set->manifest.author, "Ms Rivera");
    // The pictures are the base's; the questions are the sheet's.
    EXPECT_EQ(std::string(set.set->data[3].begin(), set.set->data[3].end()),
              slurp(data + "/picture.db"));
    EXPECT_NE(std::string(set.set->data[0].begin(), set.set->data[0].end()),
              slurp(data + "/ques.db"));

    r = run_tool("check '" + quiz + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"Class 4B\" by Ms Rivera"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("all five files are sound"), std::string::npos) << r.out;

    r = run_tool("dump '" + quiz + "' " + root + "/sources");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(slurp(root + "/sources/questions.txt").find("Q: "), std::string::npos);
    EXPECT_NE(slurp(root + "/sources/manifest.txt").find("title: Class 4B"), std::string::npos);
    EXPECT_TRUE(fs::exists(root + "/sources/pictures.txt"));

    // A bad sheet: its line, and no set file.
    put(root + "/bad.csv", "question,answer,wrong1,wrong2,wrong3\nWhy?,,b,c,d\n");
    r = run_tool("import -o " + root + "/bad.quadrelle --base " + data + " " + root + "/bad.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("bad.csv:2:"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(root + "/bad.quadrelle"));
    // Without a game to take the pictures from, it says how to name one.
    r = run_tool("pack " + root + "/nowhere " + root + "/x.quadrelle");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ques.db: cannot be read"), std::string::npos) << r.out;
}

}  // namespace
