// The game as installed by `cmake --install` into a temporary prefix: the
// installed files, named by the application id and laid out as Debian's
// games are; then the game run as a player would under SDL's dummy video and
// audio drivers: its command line, the data found from an empty directory
// with the saves in the XDG data directory, the DOS way from a directory
// holding the data files, custom sets (odd ones too), the remembered window,
// F12 and a machine without a sound device.
//
// Keys reach the window through QUADRELLE_TEST_KEYS ("MS:KEY ..."), which
// posts them to the window's event queue at those times after the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_run.h"

namespace fs = std::filesystem;

namespace {

const std::string PREFIX = DESKTOP_PREFIX;
const std::string GAME = PREFIX + "/games/quadrelle";
const std::string DATA = PREFIX + "/share/games/quadrelle";
const std::string APP_ID = QUADRELLE_APP_ID;

// Keys that end a run during the title.
const char *QUICK_EXIT = "1500:Ctrl-C";
// Keys that cut the title short (it ends at most 2.4 s after the key), then,
// well after the set-up form is up, fill it in and confirm it (1 round, 1
// question, player "A"), so playcfg.dat is written, then take a screenshot
// and end with Ctrl-C.
const char *SETUP_AND_SHOT =
    "500:x 1500:x 8000:0 8100:1 8200:0 8300:1 8400:A 8600:Enter 8800:y 11000:F12 11500:Ctrl-C";

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

struct run_result {
    int status = -1;  // the exit status; -1 when killed
    std::string out, err;
};

// The keys and values of a desktop entry's lines.
std::map<std::string, std::string> desktop_entry(const std::string &path) {
    std::map<std::string, std::string> keys;
    for (const std::string &line : lines_of(slurp(path)))
        if (size_t eq = line.find('='); eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

// The installed files where Debian's games keep them, named by the
// application id (the window's class too), with nothing of the developers'
// headless driver among them.
TEST(InstalledFiles, AreLaidOutAsDebiansGamesAndNamedByTheApplicationId) {
    const std::string share = PREFIX + "/share", doc = share + "/doc/quadrelle";
    for (const std::string &path :
         {GAME, PREFIX + "/bin/quadrelle-db", DATA + "/ques.db", DATA + "/quesph.db",
          DATA + "/picture.ndx", DATA + "/picture.db", DATA + "/fillin.db", DATA + "/EGAVGA.BGI",
          share + "/applications/" + APP_ID + ".desktop",
          share + "/metainfo/" + APP_ID + ".metainfo.xml", share + "/man/man6/quadrelle.6.gz",
          share + "/man/man1/quadrelle-db.1.gz", doc + "/copyright", doc + "/making-a-set.md",
          doc + "/examples/class-quiz/questions.csv", doc + "/examples/class-quiz/phrases.csv"})
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
    for (const std::string &path : {PREFIX + "/bin/quadrelle", share + "/quadrelle"})
        EXPECT_FALSE(fs::exists(path)) << path;
    for (auto &e : fs::recursive_directory_iterator(PREFIX))
        EXPECT_EQ(e.path().filename().string().find("quadrel-headless"), std::string::npos)
            << e.path();

    // Icons of every size, each with an alpha channel (PNG colour type 6):
    // the background is transparent.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        std::string n = std::to_string(size);
        std::string icon =
            slurp(share + "/icons/hicolor/" + n + "x" + n + "/apps/" + APP_ID + ".png");
        ASSERT_GT(icon.size(), 25u) << n;
        EXPECT_EQ(icon[25], 6) << n;
    }

    // The menu entry starts the game (with a set file, when it is given one)
    // and matches its window's class.
    auto entry = desktop_entry(share + "/applications/" + APP_ID + ".desktop");
    EXPECT_EQ(entry["Exec"], "quadrelle %f");
    EXPECT_EQ(entry["Icon"], APP_ID);
    EXPECT_EQ(entry["StartupWMClass"], APP_ID);
    std::string metainfo = slurp(share + "/metainfo/" + APP_ID + ".metainfo.xml");
    EXPECT_NE(metainfo.find("<id>" + APP_ID + "</id>"), std::string::npos) << metainfo;
    EXPECT_NE(metainfo.find(">" + APP_ID + ".desktop</launchable>"), std::string::npos);
    EXPECT_NE(metainfo.find("<project_license>MIT</project_license>"), std::string::npos);
    for (const std::string &text :
         {metainfo, slurp(share + "/applications/" + APP_ID + ".desktop")})
        EXPECT_EQ(text.find("example"), std::string::npos) << text;

    // The guide to making a set tells how to play one: with --data.
    std::string guide = slurp(doc + "/making-a-set.md");
    EXPECT_NE(guide.find("quadrelle --data"), std::string::npos);
    EXPECT_EQ(guide.find("beside the game"), std::string::npos);
}

class Installed : public ::testing::Test {
  protected:
    std::string root;
    std::string game = GAME;
    void SetUp() override {
        ASSERT_TRUE(fs::exists(GAME)) << "the install step did not run";
        std::string pattern = fs::temp_directory_path().string() + "/quadrelle-installed-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char *d : {"/home", "/cwd", "/data", "/config", "/pictures"})
            fs::create_directories(root + d);
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the installed game in dir with HOME and the XDG directories in the
    // test's tree; env adds or overrides variables.
    run_result run(std::vector<std::string> args, const std::string &dir,
                   std::map<std::string, std::string> env = {}) {
        env.emplace("HOME", root + "/home");
        env.emplace("XDG_DATA_HOME", root + "/data");
        env.emplace("XDG_CONFIG_HOME", root + "/config");
        env.emplace("XDG_PICTURES_DIR", root + "/pictures");
        env.emplace("SDL_VIDEODRIVER", "dummy");
        env.emplace("SDL_AUDIODRIVER", "dummy");
        std::string out_path = root + "/stdout", err_path = root + "/stderr";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            for (auto &[k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char *> argv{game.data()};
            for (auto &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(game.c_str(), argv.data());
            _exit(127);
        }
        run_result r;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        for (;;) {
            pid_t w = waitpid(pid, &status, WNOHANG);
            if (w == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the game did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
        r.out = slurp(out_path);
        r.err = slurp(err_path);
        return r;
    }

    void copy_data(const std::string &to, bool with_font = true) {
        for (const char *f : {"ques.db", "quesph.db", "picture.ndx", "picture.db", "fillin.db"})
            fs::copy_file(DATA + "/" + f, to + "/" + f);
        if (with_font) fs::copy_file(DATA + "/EGAVGA.BGI", to + "/EGAVGA.BGI");
    }
};

TEST_F(Installed, HelpListsEveryOptionAndVersionIsTheProjects) {
    run_result help = run({"--help"}, root + "/cwd");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char *opt :
         {"--fullscreen", "--window", "--scale N", "--seed N", "--data DIR", "--help", "--version"})
        EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
}

// --version: the name and version on the first line (what scripts read),
// then the copyright and the licence; the content tool says the same.
TEST_F(Installed, VersionIsTheProjectsWithItsLicence) {
    struct {
        std::string program, name;
    } cases[] = {{GAME, "quadrelle"}, {PREFIX + "/bin/quadrelle-db", "quadrelle-db"}};
    for (const auto &c : cases) {
        game = c.program;
        run_result version = run({"--version"}, root + "/cwd");
        EXPECT_EQ(version.status, 0) << c.name;
        EXPECT_EQ(version.err, "") << c.name;
        std::vector<std::string> lines = lines_of(version.out);
        ASSERT_GE(lines.size(), 3u) << c.name << ": " << version.out;
        EXPECT_EQ(lines[0], c.name + " " + QUADRELLE_VERSION);
        EXPECT_EQ(lines[1], "Copyright (c) 2026 the Quadrelle developers");
        EXPECT_NE(version.out.find("MIT licence"), std::string::npos) << version.out;
        run_result help = run({"--help"}, root + "/cwd");
        EXPECT_EQ(help.status, 0) << c.name;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << c.name << ": " << help.out;
    }
}

TEST_F(Installed, BadCommandLinesGetOneLineAndStatus2) {
    struct {
        std::vector<std::string> args;
        std::string names;
    } cases[] = {
        {{"--bogus"}, "'--bogus'"},
        {{"-x"}, "'-x'"},
        {{"stray"}, "'stray'"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale=17"}, "--scale"},
        {{"--scale", "2x"}, "'2x'"},
        {{"--scale"}, "'--scale' needs a value"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "4294967296"}, "--seed"},
        {{"--fullscreen=yes"}, "'--fullscreen' takes no value"},
        {{"--data", root + "/nowhere"}, root + "/nowhere"},
        {{"--data=" + root + "/home"}, "holds none of the game's data files"},
        {{root + "/home"}, "is a folder: play its data files with --data"},
        {{root + "/home/quiz.quadrelle"}, "no set file"},
    };
    for (const auto &c : cases) {
        run_result r = run(c.args, root + "/cwd");
        std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        std::vector<std::string> lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), 1u) << what << ": " << r.err;
        EXPECT_EQ(lines[0].rfind("quadrelle: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.names), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("--help"), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(fs::is_empty(root + "/data"));
}

TEST_F(Installed, FromAnEmptyDirectoryDataAreFoundAndSavesGoToTheDataHome) {
    run_result r = run({}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", SETUP_AND_SHOT}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n");
    EXPECT_EQ(r.err.find("Enhanced Graphics Adapter error"), std::string::npos) << r.err;
    std::string saves = root + "/data/quadrelle";
    ASSERT_TRUE(fs::exists(saves + "/playcfg.dat")) << r.err;
    EXPECT_EQ(fs::file_size(saves + "/playcfg.dat"), 44u);
    EXPECT_EQ(mode_of(saves), 0700u);
    EXPECT_TRUE(fs::is_empty(root + "/cwd"));
    // F12: a 1280 x 960 picture of the frame in the pictures directory, said
    // on standard error.
    std::vector<fs::path> shots;
    for (auto &e : fs::directory_iterator(root + "/pictures")) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].filename().string().rfind("quadrelle-", 0), 0u);
    EXPECT_NE(r.err.find("screenshot saved to " + shots[0].string()), std::string::npos) << r.err;
    screen_image shot = read_screen_png(shots[0].string());
    EXPECT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.height, 960);
    // The game screen after the set-up: light blue panels on blue.
    EXPECT_GT(shot.count(0, 0, 1280, 960, 1) + shot.count(0, 0, 1280, 960, 9), 1280 * 960 / 2);
}

TEST_F(Installed, DirectoryHoldingTheDataFilesIsTheDosWay) {
    copy_data(root + "/cwd");
    run_result r = run({}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", SETUP_AND_SHOT}});
    EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n");
    EXPECT_EQ(fs::file_size(root + "/cwd/playcfg.dat"), 44u) << r.err;
    EXPECT_FALSE(fs::exists(root + "/data/quadrelle"));
}

TEST_F(Installed, CustomSetKeepsItsOwnSavesAndBorrowsTheFont) {
    fs::create_directories(root + "/myset");
    copy_data(root + "/myset", false);
    run_result r =
        run({"--data", root + "/myset"}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", SETUP_AND_SHOT}});
    EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n") << r.err;
    std::vector<fs::path> sets;
    for (auto &e : fs::directory_iterator(root + "/data/quadrelle/sets")) sets.push_back(e.path());
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].filename().string().rfind("myset-", 0), 0u);
    EXPECT_EQ(fs::file_size(sets[0] / "playcfg.dat"), 44u);
    EXPECT_FALSE(fs::exists(root + "/data/quadrelle/playcfg.dat"));
    EXPECT_FALSE(fs::exists(root + "/myset/playcfg.dat"));
}

// A set whose font file is a FIFO or a device plays with the installed font,
// as one without a font file does; a set in a folder with a long name keeps
// its saves in a save folder whose name is cut short.
TEST_F(Installed, OddCustomSetsPlayAndKeepTheirSaves) {
    struct {
        const char *what;
        std::string folder;
        const char *font;  // "fifo", "device" or nullptr (none)
        const char *keys;
    } cases[] = {
        {"FIFO font", "fifo", "fifo", QUICK_EXIT},
        {"device font", "device", "device", QUICK_EXIT},
        {"long name", std::string(250, 'n'), nullptr, SETUP_AND_SHOT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string set = root + "/" + c.folder;
        fs::create_directories(set);
        copy_data(set, false);
        std::string font = c.font ? c.font : "";
        if (font == "fifo") {
            ASSERT_EQ(mkfifo((set + "/EGAVGA.BGI").c_str(), 0644), 0);
        } else if (font == "device") {
            fs::create_symlink("/dev/zero", set + "/EGAVGA.BGI");
        }
        run_result r = run({"--data", set}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", c.keys}});
        EXPECT_EQ(r.status, 0) << r.err;
        // Not "Enhanced Graphics Adapter error." and "Aborting...".
        EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n") << r.err;
    }
    std::vector<fs::path> sets;
    for (auto &e : fs::directory_iterator(root + "/data/quadrelle/sets")) sets.push_back(e.path());
    auto long_one = std::find_if(sets.begin(), sets.end(), [](const fs::path &p) {
        return p.filename().string().rfind("nnnn", 0) == 0;
    });
    ASSERT_NE(long_one, sets.end());
    EXPECT_EQ(long_one->filename().string().size(), 255u);
    EXPECT_EQ(fs::file_size(*long_one / "playcfg.dat"), 44u);
}

TEST_F(Installed, MovedInstallFindsItsDataAndAMissingFileGivesTheErrorScreen) {
    // The installed tree moved elsewhere, with picture.ndx gone: the game
    // finds the data beside its new place and shows its own error for the
    // missing file (the title needs the picture), answered here with Esc.
    std::string moved = root + "/moved";
    fs::create_directories(moved + "/games");
    fs::create_directories(moved + "/share/games");
    fs::copy_file(GAME, moved + "/games/quadrelle");
    fs::copy(DATA, moved + "/share/games/quadrelle", fs::copy_options::recursive);
    fs::remove(moved + "/share/games/quadrelle/picture.ndx");
    game = moved + "/games/quadrelle";
    run_result r = run({}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", "3000:Esc"}});
    EXPECT_EQ(r.out, "Aborting...\n") << r.err;
    EXPECT_TRUE(fs::exists(root + "/data/quadrelle"));
}

TEST_F(Installed, WindowIsRememberedAndTheCommandLineWins) {
    std::string conf = root + "/config/quadrelle/window.conf";
    run({"--fullscreen"}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", QUICK_EXIT}});
    EXPECT_NE(slurp(conf).find("fullscreen=1"), std::string::npos) << slurp(conf);
    run({}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", QUICK_EXIT}});  // remembered
    EXPECT_NE(slurp(conf).find("fullscreen=1"), std::string::npos) << slurp(conf);
    run({"--window", "--scale=2"}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", QUICK_EXIT}});
    std::string text = slurp(conf);
    EXPECT_NE(text.find("fullscreen=0"), std::string::npos) << text;
    EXPECT_NE(text.find("width=1280\nheight=960"), std::string::npos) << text;
    run({}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", QUICK_EXIT}});
    EXPECT_EQ(slurp(conf), text);
}

TEST_F(Installed, ListeningModeIsRememberedUntilTurnedOff) {
    std::string conf = root + "/config/quadrelle/window.conf";
    run({"--listen"}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", QUICK_EXIT}});
    EXPECT_NE(slurp(conf).find("listening=1"), std::string::npos) << slurp(conf);
    run({}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", QUICK_EXIT}});  // remembered
    EXPECT_NE(slurp(conf).find("listening=1"), std::string::npos) << slurp(conf);
    run({"--no-listen"}, root + "/cwd", {{"QUADRELLE_TEST_KEYS", QUICK_EXIT}});
    EXPECT_EQ(slurp(conf).find("listening"), std::string::npos) << slurp(conf);
    run_result r = run({"--listen=1"}, root + "/cwd", {});
    EXPECT_NE(r.err.find("option '--listen' takes no value"), std::string::npos) << r.err;
}

TEST_F(Installed, NoSoundDeviceGivesOnlyOurLine) {
    // ALSA with a device that does not exist: ALSA's own complaints must not
    // reach the player, only the game's one line with SDL's reason.
    run_result r = run({}, root + "/cwd",
                       {{"SDL_AUDIODRIVER", "alsa"},
                        {"AUDIODEV", "quadrelle-no-such-device"},
                        {"QUADRELLE_TEST_KEYS", QUICK_EXIT}});
    EXPECT_EQ(r.out, "Quadrelle(tm) prematurely terminated.\n");
    std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("quadrelle: no sound: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("quadrelle: no sound: ").size());
}

}  // namespace
