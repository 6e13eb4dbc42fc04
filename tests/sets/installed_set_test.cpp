// The set file as installed by `cmake --install` into a temporary prefix:
// the type registered for file managers (shared-mime-info, the menu entry's
// MimeType, the type's icon), the example class quiz as a set file, the
// installed game playing a set file given on its command line, and on Xvfb
// a set opened by its type with xdg-open, its question on the screen.
//
// Keys reach the window through QUADRELLE_TEST_KEYS ("MS:KEY ..."), which
// posts them to the window's event queue at those times after the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/sets/set_archive.h"
#include "set_zip.h"
#include "support/headless_run.h"

namespace fs = std::filesystem;

namespace {

const std::string PREFIX = DESKTOP_PREFIX;
const std::string SHARE = PREFIX + "/share";
const std::string GAME = PREFIX + "/games/quadrelle";
const std::string TOOL = PREFIX + "/bin/quadrelle-db";
const std::string APP_ID = QUADRELLE_APP_ID;
const std::string TYPE = "application/x-quadrelle-set";
const char *const QUESTION = "Which colour do you get from blue and yellow?";

// Cuts the title short, fills in the form (one round of one question, one
// player "A") and confirms it, stops the cursor once the board is up, takes
// a screenshot while the question is asked, and ends.
const char *const TO_THE_QUESTION_AND_SHOT =
    "500:x 1500:x 8000:0 8100:1 8200:0 8300:1 8400:A 8600:Enter 8800:y 20000:x 25000:F12 "
    "25500:Ctrl-C";

struct run_result {
    int status = -1;
    std::string out, err;
};

class InstalledSet : public ::testing::Test {
  protected:
    std::string root;
    std::map<std::string, std::string> env;
    void SetUp() override {
        ASSERT_TRUE(fs::exists(GAME)) << "the install step did not run";
        std::string pattern = fs::temp_directory_path().string() + "/quadrelle-iset-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char *d : {"/home", "/cwd", "/data", "/config", "/pictures", "/cache"})
            fs::create_directories(root + d);
        env = {{"HOME", root + "/home"},
               {"XDG_DATA_HOME", root + "/data"},
               {"XDG_CONFIG_HOME", root + "/config"},
               {"XDG_CACHE_HOME", root + "/cache"},
               {"XDG_PICTURES_DIR", root + "/pictures"},
               {"SDL_VIDEODRIVER", "dummy"},
               {"SDL_AUDIODRIVER", "dummy"}};
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs a program in root/cwd with the test's environment (more given);
    // kills it after the time.
    run_result run(std::vector<std::string> argv, std::map<std::string, std::string> more = {},
                   int seconds = 90) {
        std::string out_path = root + "/stdout", err_path = root + "/stderr";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir((root + "/cwd").c_str()) != 0) _exit(127);
            for (auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            for (auto &[k, v] : more) {
                if (v.empty())
                    unsetenv(k.c_str());
                else
                    setenv(k.c_str(), v.c_str(), 1);
            }
            int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char *> args;
            for (auto &a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        run_result r;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << argv[0] << " did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.out = slurp(out_path);
        r.err = slurp(err_path);
        return r;
    }

    // The one-question set, made by the installed tool from a sheet, with
    // the pictures of the installed game (found from the tool's place).
    std::string one_question_set(const std::string &name) {
        put(root + "/colours.csv", "category,question,answer,wrong1,wrong2,wrong3\nART," +
                                       std::string(QUESTION) + ",Green,Purple,Orange,Brown\n");
        std::string set = root + "/" + name;
        run_result r =
            run({TOOL, "import", "-o", set, "--title", "Colours", root + "/colours.csv"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return set;
    }

    std::vector<std::string> in_dir(const std::string &dir) {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto &e : fs::directory_iterator(dir, ec)) out.push_back(e.path().string());
        return out;
    }
};

TEST(InstalledSetFiles, TheTypeIsRegisteredWithItsIconAndTheExampleShipsAsASet) {
    std::string mime = slurp(SHARE + "/mime/packages/" + APP_ID + ".xml");
    EXPECT_NE(mime.find("<mime-type type=\"" + TYPE + "\">"), std::string::npos) << mime;
    EXPECT_NE(mime.find("<glob pattern=\"*.quadrelle\"/>"), std::string::npos);
    EXPECT_NE(mime.find("value=\"mimetype" + TYPE + "\" offset=\"30\""), std::string::npos);
    std::string entry = slurp(SHARE + "/applications/" + APP_ID + ".desktop");
    EXPECT_NE(entry.find("\nMimeType=" + TYPE + ";\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=quadrelle %f\n"), std::string::npos) << entry;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        std::string s = std::to_string(size);
        EXPECT_TRUE(fs::exists(SHARE + "/icons/hicolor/" + s + "x" + s +
                               "/mimetypes/application-x-quadrelle-set.png"))
            << size;
    }
    EXPECT_NE(slurp(SHARE + "/metainfo/" + APP_ID + ".metainfo.xml")
                  .find("<mediatype>" + TYPE + "</mediatype>"),
              std::string::npos);
    qset::ReadResult quiz =
        qset::read_set_file(SHARE + "/doc/quadrelle/examples/class-quiz.quadrelle");
    ASSERT_TRUE(quiz.set) << quiz.errors[0];
    EXPECT_EQ(quiz.set->manifest.title, "Class quiz");
    // The guide tells how to make one and play it.
    std::string guide = slurp(SHARE + "/doc/quadrelle/making-a-set.md");
    EXPECT_NE(guide.find("quadrelle-db import -o"), std::string::npos);
    EXPECT_NE(guide.find("quadrelle class-quiz.quadrelle"), std::string::npos);
}

// The installed game given a set file plays it, keeps its set-up apart in
// a save folder named by the set's title, and reads nothing of the current
// directory; a bad set gives its line and status 2.
TEST_F(InstalledSet, TheGamePlaysASetFileGivenOnItsCommandLine) {
    std::string quiz = SHARE + "/doc/quadrelle/examples/class-quiz.quadrelle";
    run_result r = run({GAME, quiz}, {{"QUADRELLE_TEST_KEYS", TO_THE_QUESTION_AND_SHOT}});
    EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n") << r.err;
    std::vector<std::string> sets = in_dir(root + "/data/quadrelle/sets");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(fs::path(sets[0]).filename().string().rfind("Class quiz-", 0), 0u) << sets[0];
    EXPECT_EQ(fs::file_size(sets[0] + "/playcfg.dat"), 44u);
    EXPECT_FALSE(fs::exists(root + "/data/quadrelle/playcfg.dat"));
    EXPECT_EQ(in_dir(root + "/pictures").size(), 1u) << r.err;

    // --data takes a set file as well.
    r = run({GAME, "--data", quiz}, {{"QUADRELLE_TEST_KEYS", "1500:Ctrl-C"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n") << r.err;
    EXPECT_EQ(in_dir(root + "/data/quadrelle/sets").size(), 1u);

    put(root + "/bad.quadrelle", "PK\x03\x04 cut short");
    r = run({GAME, root + "/bad.quadrelle"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quadrelle: " + root +
                         "/bad.quadrelle: is no set file: not a zip archive, or a damaged or cut "
                         "one (Not a zip archive)\n");
}

// On a desktop: the set file's type is known by its name and, without one,
// by its content (a plain zip is not taken for a set); the game is its
// default application; xdg-open plays it, and the set's question is on the
// screen, pixel for pixel as the headless driver draws it.
TEST_F(InstalledSet, XdgOpenPlaysASetByItsTypeOnXvfb) {
    for (const char *tool :
         {"Xvfb", "xdg-open", "xdg-mime", "gio", "update-mime-database", "update-desktop-database"})
        if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed";
    // What the package's triggers do on a real install.
    fs::copy(SHARE, root + "/share", fs::copy_options::recursive);
    ASSERT_EQ(std::system(("update-mime-database " + root + "/share/mime").c_str()), 0);
    ASSERT_EQ(std::system(("update-desktop-database " + root + "/share/applications").c_str()), 0);
    std::string set = one_question_set("colours.quadrelle");
    fs::copy_file(set, root + "/cwd/no-ending");
    put(root + "/cwd/plain", make_zip({{"notes.txt", "a plain zip"}}));

    // Xvfb on a display it finds free, which it names on a pipe.
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    std::string xvfb_log = root + "/xvfb.log";
    pid_t xvfb = fork();
    if (xvfb == 0) {
        close(named[0]);
        int log = open(xvfb_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
        dup2(log, 2);
        std::string fd = std::to_string(named[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", nullptr);
        _exit(127);
    }
    close(named[1]);
    std::string number;
    char c;
    while (read(named[0], &c, 1) == 1 && c != '\n') number += c;
    close(named[0]);
    ASSERT_FALSE(number.empty()) << slurp(xvfb_log);
    int display = std::stoi(number);
    env["DISPLAY"] = ":" + std::to_string(display);
    env["XDG_DATA_DIRS"] = root + "/share:/usr/share";
    env["XDG_CURRENT_DESKTOP"] = "GNOME";
    env["PATH"] = PREFIX + "/games:" + std::string(std::getenv("PATH"));
    env.erase("SDL_VIDEODRIVER");

    run_result type = run({"xdg-mime", "query", "filetype", set});
    EXPECT_EQ(type.out, TYPE + "\n") << type.err;
    type = run({"xdg-mime", "query", "filetype", root + "/cwd/no-ending"});
    EXPECT_EQ(type.out, TYPE + "\n") << type.err;
    type = run({"xdg-mime", "query", "filetype", root + "/cwd/plain"});
    EXPECT_EQ(type.out, "application/zip\n") << type.err;
    run_result app = run({"xdg-mime", "query", "default", TYPE});
    EXPECT_EQ(app.out, APP_ID + ".desktop\n") << app.err;

    // The cursor stops where the moment of the key says, which may be a
    // square with no question (LOSE A TURN, a free card): three tries, each
    // with a screenshot every second after the key, then N twice (it
    // declines the puzzles offered at a turn's end, or shows the question's
    // next answers). Five questions a round, so a try that missed leaves
    // turns to come.
    std::string keys = "500:x 1500:x 8000:0 8100:1 8200:0 8300:5 8400:A 8600:Enter 8800:y";
    size_t shots_taken = 0;
    for (int start : {18000, 29000, 40000}) {
        keys += " " + std::to_string(start) + ":x";
        for (int ms = start + 1000; ms <= start + 6000; ms += 1000, shots_taken++)
            keys += " " + std::to_string(ms) + ":F12";
        keys += " " + std::to_string(start + 7000) + ":N " + std::to_string(start + 8000) + ":N";
    }
    keys += " 50000:Ctrl-C";
    run_result opened =
        run({"xdg-open", set}, {{"QUADRELLE_TEST_KEYS", keys}, {"SDL_VIDEODRIVER", ""}});
    EXPECT_EQ(opened.status, 0) << opened.err;
    // xdg-open may hand the file over and return: wait for the screenshot.
    for (int i = 0; i < 900 && in_dir(root + "/pictures").size() < shots_taken; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    std::vector<std::string> shots = in_dir(root + "/pictures");
    std::sort(shots.begin(), shots.end());
    ASSERT_EQ(shots.size(), shots_taken) << opened.err << slurp(xvfb_log);

    // The same set in the headless driver: where the question is drawn and
    // how it looks.
    headless_options o;
    o.binary = SET_DRIVER_BIN;
    o.args = {"--set", set};
    o.script = "x\nwait 3000\ntype 0101A\nEnter\ny\nwait 9000\nx\nwait 4000\n";
    o.seed = 1;
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/headless-data").c_str(), 1);
    headless_result h = run_headless(o);
    std::vector<trace_event> q = h.texts(QUESTION);
    ASSERT_FALSE(q.empty()) << "the headless game did not ask the set's question";
    int x0 = static_cast<int>(q.back().num("x")), y0 = static_cast<int>(q.back().num("y"));
    int w = 8 * static_cast<int>(std::string(QUESTION).size());
    // Some screenshot shows the question as the headless driver draws it.
    int best = -1;
    std::string best_shot;
    for (const std::string &path : shots) {
        screen_image shot = read_screen_png(path);
        ASSERT_EQ(shot.width, 1280) << path;
        int differ = 0;
        for (int Y = 0; Y < 960; Y++) {
            int row = (2 * Y + 1) * 350 / (2 * 960);  // the frame row the screenshot shows there
            if (row < y0 || row >= y0 + 8) continue;
            for (int x = x0; x < x0 + w; x++)
                if (shot.rgb[shot.at(2 * x, Y)] != h.screen.rgb[h.screen.at(x, row)]) differ++;
        }
        if (best < 0 || differ < best) {
            best = differ;
            best_shot = path;
        }
    }
    if (best != 0) {
        std::string kept = fs::temp_directory_path().string() + "/quadrelle-xdg-open-shots";
        fs::create_directories(kept);
        for (const std::string &path : shots)
            fs::copy_file(path, kept + "/" + fs::path(path).filename().string(),
                          fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "no screenshot shows the set's question as the headless driver draws it "
                         "(the nearest is "
                      << best << " pixels off; the screenshots are kept in " << kept << ")";
    }
}

}  // namespace
