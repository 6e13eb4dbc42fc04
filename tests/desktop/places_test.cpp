// Where the window game keeps its files: the current directory the DOS way,
// else the installed data and the XDG save directory; a custom set's saves
// apart; the remembered window; where screenshots go and how they look.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/game_dirs.h"
#include "platform/platform.h"
#include "platform/sdl/desktop.h"
#include "support/headless_run.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const std::string &path, const std::string &text) {
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

unsigned mode_of(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// A temporary tree standing for the player's home, with HOME and the XDG
// variables pointing into it, and the current directory inside it.
class Places : public ::testing::Test {
  protected:
    std::string root, old_cwd;
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/quadrelle-places-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root + "/home/cwd");
        old_cwd = fs::current_path().string();
        fs::current_path(root + "/home/cwd");
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        unsetenv("XDG_PICTURES_DIR");
    }
    void TearDown() override {
        game_dirs_set({}, "");
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
};

TEST_F(Places, CurrentDirectoryWithAnyDataFileIsTheDosWay) {
    put("PICTURE.NDX", "x");  // names match without regard to case
    file_places p = choose_file_places(nullptr);
    EXPECT_TRUE(p.dos_way);
    EXPECT_EQ(p.error, "");
    EXPECT_FALSE(fs::exists(root + "/data/quadrelle"));  // nothing made elsewhere
}

TEST_F(Places, NoDataAnywhereSaysSoAndStaysInTheCurrentDirectory) {
    // The test program has no installed data (../share/games/quadrelle) beside it.
    file_places p = choose_file_places(nullptr);
    EXPECT_TRUE(p.dos_way);
    EXPECT_NE(p.error.find("no game data"), std::string::npos) << p.error;
}

TEST_F(Places, CustomSetKeepsItsSavesApartPerDirectory) {
    put(root + "/sets/a/quiz/ques.db", "q");
    put(root + "/sets/b/quiz/ques.db", "q");
    file_places a = choose_file_places((root + "/sets/a/quiz").c_str());
    file_places b = choose_file_places((root + "/sets/b/quiz/").c_str());
    ASSERT_FALSE(a.dos_way);
    EXPECT_EQ(a.error, "");
    ASSERT_EQ(a.data_dirs.size(), 1u);
    EXPECT_EQ(a.data_dirs[0], fs::canonical(root + "/sets/a/quiz").string());
    std::string sets = root + "/data/quadrelle/sets/";
    EXPECT_EQ(a.save_dir.compare(0, sets.size(), sets), 0) << a.save_dir;
    EXPECT_EQ(a.save_dir.substr(sets.size(), 5), "quiz-");
    EXPECT_NE(a.save_dir, b.save_dir);  // same name, another directory
    EXPECT_TRUE(fs::is_directory(a.save_dir));
    EXPECT_EQ(mode_of(a.save_dir), 0700u);
    EXPECT_EQ(mode_of(root + "/data/quadrelle"), 0700u);
    // The same directory always gets the same saves.
    EXPECT_EQ(choose_file_places((root + "/sets/a/quiz").c_str()).save_dir, a.save_dir);
}

TEST_F(Places, CustomSetErrors) {
    put(root + "/plain", "x");
    fs::create_directories(root + "/empty");
    struct {
        std::string dir, says;
    } cases[] = {
        {root + "/missing", "No such file or directory"},
        {root + "/plain", "not a directory"},
        {root + "/empty", "holds none of the game's data files"},
    };
    for (const auto &c : cases) {
        file_places p = choose_file_places(c.dir.c_str());
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.dir << ": " << p.error;
        EXPECT_NE(p.error.find(c.dir), std::string::npos) << p.error;
        EXPECT_TRUE(p.data_dirs.empty());
    }
}

TEST_F(Places, SavesAreReadFirstAndWrittenInTheSaveDirectory) {
    std::string saves = root + "/saves", set = root + "/set", font = root + "/font";
    put(set + "/QUES.DB", "custom");
    put(set + "/hof.dat", "stale");
    put(font + "/ques.db", "standard");
    put(font + "/EGAVGA.BGI", "font");
    put(saves + "/HOF.DAT", "saved");
    game_dirs_set({set, font}, saves);
    EXPECT_EQ(game_file_for_reading("ques.db"), set + "/QUES.DB");
    EXPECT_EQ(game_file_for_reading("EGAVGA.BGI"), font + "/EGAVGA.BGI");
    EXPECT_EQ(game_file_for_reading("hof.dat"), saves + "/HOF.DAT");
    // A file found nowhere is looked for in the first data directory, so the
    // game's error names it as always.
    EXPECT_EQ(game_file_for_reading("fillin.db"), set + "/fillin.db");
    ASSERT_TRUE(
        plat_replace_file("playcfg.dat", "w+b", reinterpret_cast<const uint8_t *>("ab"), 2));
    EXPECT_EQ(slurp(saves + "/playcfg.dat"), "ab");
    ASSERT_TRUE(plat_replace_file("hof.dat", "wb", reinterpret_cast<const uint8_t *>("new"), 3));
    EXPECT_EQ(slurp(saves + "/HOF.DAT"), "new");
    EXPECT_EQ(slurp(set + "/hof.dat"), "stale");
    FILE *f = plat_fopen("hof.dat", "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Without directories everything is the current directory's again.
    game_dirs_set({}, "");
    EXPECT_EQ(game_file_for_reading("ques.db"), "ques.db");
    EXPECT_EQ(game_file_for_writing("hof.dat"), "hof.dat");
}

// The save checks look where the saves are: whether a save exists (an
// unreadable one is never replaced) and the temporaries an interrupted save
// left, which go at start-up from the save directory and nowhere else.
TEST_F(Places, SaveChecksLookInTheSaveDirectory) {
    std::string saves = root + "/saves", set = root + "/set";
    put(set + "/ques.db", "custom");
    put(saves + "/HOF.DAT", "saved");
    put(saves + "/.hof.dat.AbC123", "torn");
    put(saves + "/.playcfg.dat.x1Y2z3", "torn");
    put(saves + "/.hof.dat.keep", "not ours");
    put(root + "/home/cwd/.hof.dat.AbC123", "the current directory's");
    game_dirs_set({set}, saves);
    EXPECT_TRUE(plat_file_exists("hof.dat"));
    EXPECT_FALSE(plat_file_exists("playcfg.dat"));
    plat_remove_stale_temporaries("hof.dat");
    plat_remove_stale_temporaries("playcfg.dat");
    EXPECT_FALSE(fs::exists(saves + "/.hof.dat.AbC123"));
    EXPECT_FALSE(fs::exists(saves + "/.playcfg.dat.x1Y2z3"));
    EXPECT_TRUE(fs::exists(saves + "/.hof.dat.keep"));
    EXPECT_TRUE(fs::exists(root + "/home/cwd/.hof.dat.AbC123"));
    EXPECT_EQ(slurp(saves + "/HOF.DAT"), "saved");
}

// A set in a folder with a long name keeps its saves: the save folder's
// name is the set's name cut (at a whole character) to fit the 255 bytes of
// a file name, then the hash of the path, which still keeps sets apart.
TEST_F(Places, ALongSetNameIsCutAndTheSetKeepsItsSaves) {
    std::string e_acute = "\xc3\xa9";
    std::string twos;  // 127 two-byte characters: the cut falls inside one
    for (int i = 0; i < 127; i++) twos += e_acute;
    struct {
        std::string name;
        size_t kept;  // bytes of the name in the save folder's name
    } cases[] = {
        {std::string(250, 'a'), 246},
        {std::string(249, 'a') + "b", 246},  // the same cut, another folder
        {twos, 246},
        {std::string(246, 'c'), 246},  // fits whole
        {"short", 5},
    };
    std::vector<std::string> save_dirs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.size());
        std::string set = root + "/sets/" + c.name;
        put(set + "/ques.db", "q");
        file_places p = choose_file_places(set.c_str());
        EXPECT_EQ(p.error, "");
        std::string folder = fs::path(p.save_dir).filename().string();
        ASSERT_EQ(folder.size(), c.kept + 9) << folder;
        EXPECT_EQ(folder.substr(0, c.kept), c.name.substr(0, c.kept));
        EXPECT_EQ(folder[c.kept], '-');
        EXPECT_TRUE(fs::is_directory(p.save_dir));
        game_dirs_set(p.data_dirs, p.save_dir);
        ASSERT_TRUE(
            plat_replace_file("hof.dat", "wb", reinterpret_cast<const uint8_t *>("kept"), 4));
        EXPECT_EQ(slurp(p.save_dir + "/hof.dat"), "kept");
        save_dirs.push_back(p.save_dir);
    }
    EXPECT_NE(save_dirs[0], save_dirs[1]);
}

// A FIFO, a device or a directory under a data file's name in a set is
// passed by as a missing file is: the installed font is read instead.
TEST_F(Places, AnOddFontFileInASetFallsBackToTheInstalledOne) {
    std::string set = root + "/set", font = root + "/font", saves = root + "/saves";
    put(set + "/ques.db", "custom");
    put(font + "/EGAVGA.BGI", "installed font");
    fs::create_directories(saves);
    game_dirs_set({set, font}, saves);
    struct {
        const char *what;
        std::function<bool(const std::string &)> make;
    } cases[] = {
        {"missing", [](const std::string &) { return true; }},
        {"FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0644) == 0; }},
        {"device", [](const std::string &p) { return symlink("/dev/null", p.c_str()) == 0; }},
        {"directory", [](const std::string &p) { return mkdir(p.c_str(), 0755) == 0; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string odd = set + "/EGAVGA.BGI";
        ASSERT_TRUE(c.make(odd));
        EXPECT_EQ(game_file_for_reading("egavga.bgi"), font + "/EGAVGA.BGI");
        FILE *f = plat_fopen("EGAVGA.BGI", "rb");
        ASSERT_NE(f, nullptr);
        char buf[32] = {};
        EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 14u);
        EXPECT_STREQ(buf, "installed font");
        std::fclose(f);
        fs::remove(odd);
    }
}

// Runs f in a child process; true when it returned true within the time
// (a hang fails instead of holding the tests).
bool within_seconds(unsigned seconds, const std::function<bool()> &f) {
    pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        _exit(f() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The player's small settings files are read only as regular files, without
// waiting, and only their first few KB: a FIFO, a device or a directory there
// counts as no file, and a huge file costs no more than a small one.
TEST_F(Places, OddSettingsFilesAreReadWithoutHanging) {
    std::string path = settings_path();
    fs::create_directories(fs::path(path).parent_path());
    std::string top = "fullscreen=1\nwidth=800\nheight=600\n";
    struct {
        const char *what;
        std::function<bool()> make;
        bool read;  // the top lines are read
    } cases[] = {
        {"FIFO", [&] { return mkfifo(path.c_str(), 0644) == 0; }, false},
        {"zeros", [&] { return symlink("/dev/zero", path.c_str()) == 0; }, false},
        {"directory", [&] { return mkdir(path.c_str(), 0755) == 0; }, false},
        {"huge",
         [&] {
             put(path, top + std::string(8 << 20, 'x') + "\nwidth=1024\n");
             return true;
         },
         true},
        {"long line at the limit",
         [&] {
             put(path, top + std::string(4096 - top.size() - 4, '#') + "\nheight=480\n");
             return true;
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        bool read = c.read;
        EXPECT_TRUE(within_seconds(5, [&] {
            window_settings s = read_settings(path);
            return s.fullscreen == read && s.width == (read ? 800 : 0) &&
                   s.height == (read ? 600 : 0);
        }));
        fs::remove_all(path);
    }
    // The pictures directory's list alike.
    std::string dirs = root + "/config/user-dirs.dirs";
    ASSERT_EQ(mkfifo(dirs.c_str(), 0644), 0);
    EXPECT_TRUE(within_seconds(5, [] { return pictures_dir("/fallback") == "/fallback"; }));
}

// Xlib may keep the compiled compose table only in a cache directory the
// player has; the game offers one of its own when there is none, and never
// overrides the player's.
TEST_F(Places, ComposeCacheIsOfferedOnlyWhenThePlayerHasNone) {
    unsetenv("XCOMPOSECACHE");
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    std::string offered = offer_compose_cache();
    EXPECT_EQ(offered, root + "/cache/quadrelle/compose");
    EXPECT_EQ(mode_of(offered), 0700u);
    EXPECT_STREQ(std::getenv("XCOMPOSECACHE"), offered.c_str());
    // The player's own setting stays.
    setenv("XCOMPOSECACHE", "/somewhere/else", 1);
    EXPECT_EQ(offer_compose_cache(), "");
    EXPECT_STREQ(std::getenv("XCOMPOSECACHE"), "/somewhere/else");
    // So does Xlib's own cache in the home directory.
    unsetenv("XCOMPOSECACHE");
    fs::create_directories(root + "/home/.compose-cache");
    EXPECT_EQ(offer_compose_cache(), "");
    EXPECT_EQ(std::getenv("XCOMPOSECACHE"), nullptr);
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(Places, WindowSettingsRoundTripAndDamageIsIgnored) {
    std::string path = settings_path();
    EXPECT_EQ(path, root + "/config/quadrelle/window.conf");
    window_settings none = read_settings(path);
    EXPECT_FALSE(none.fullscreen);
    EXPECT_EQ(none.width, 0);
    ASSERT_TRUE(write_settings(path, {true, 1280, 960}));
    EXPECT_EQ(mode_of(root + "/config/quadrelle"), 0700u);
    window_settings s = read_settings(path);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 960);
    put(path, "fullscreen=2\nwidth=12x\nheight=960\nwidth=99999999999999999999\n\n=\ngarbage\n");
    s = read_settings(path);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.width, 0);  // a size needs both halves
    EXPECT_EQ(s.height, 0);
}

// The listening mode is remembered once asked for, and a file without it
// (every window.conf before it) reads as off.
TEST_F(Places, ListeningModeIsRemembered) {
    std::string path = settings_path();
    window_settings on{false, 0, 0, true};
    ASSERT_TRUE(write_settings(path, on));
    EXPECT_TRUE(read_settings(path).listening);
    EXPECT_EQ(settings_text({false, 0, 0, false}).find("listening"), std::string::npos);
    put(path, "fullscreen=1\n");
    EXPECT_FALSE(read_settings(path).listening);
    put(path, "listening=2\n");
    EXPECT_FALSE(read_settings(path).listening);
}

TEST_F(Places, PicturesDirectoryChoice) {
    std::string home = root + "/home";
    EXPECT_EQ(pictures_dir("/fallback"), "/fallback");
    fs::create_directories(home + "/Pictures");
    EXPECT_EQ(pictures_dir("/fallback"), home + "/Pictures");
    fs::create_directories(home + "/Bilder");
    put(root + "/config/user-dirs.dirs", "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(pictures_dir("/fallback"), home + "/Bilder");
    fs::create_directories(root + "/shots");
    setenv("XDG_PICTURES_DIR", (root + "/shots").c_str(), 1);
    EXPECT_EQ(pictures_dir("/fallback"), root + "/shots");
    setenv("XDG_PICTURES_DIR", (root + "/gone").c_str(), 1);  // missing: next choice
    EXPECT_EQ(pictures_dir("/fallback"), home + "/Bilder");
}

TEST_F(Places, ScreenshotNamesNeverOverwrite) {
    setenv("TZ", "UTC", 1);
    tzset();
    std::time_t when = 1797379200 + 13 * 3600 + 5 * 60 + 9;  // 2026-12-16 13:05:09 UTC
    std::string first = screenshot_path(root, when);
    EXPECT_EQ(first, root + "/quadrelle-20261216-130509.png");
    put(first, "x");
    EXPECT_EQ(screenshot_path(root, when), root + "/quadrelle-20261216-130509-2.png");
}

TEST_F(Places, ScreenshotIsTheFrameAt4To3WithCrispPixels) {
    std::vector<uint8_t> frame(SCREEN_W * SCREEN_H);
    for (int y = 0; y < SCREEN_H; y++)
        for (int x = 0; x < SCREEN_W; x++) frame[y * SCREEN_W + x] = uint8_t((x + y) % 16);
    uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    std::string path = root + "/shot.png";
    ASSERT_TRUE(write_screenshot(path, frame.data(), palette));
    screen_image img = read_screen_png(path);
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 960);
    EXPECT_EQ(img.palette_value[6], 20);  // brown, through the palette register
    // Every output line is one whole frame line, each pixel two wide, and the
    // lines come in order, each 2 or 3 times.
    int last = -1, run = 0;
    for (int y = 0; y < 960; y++) {
        int expect = (2 * y + 1) * SCREEN_H / (2 * 960);
        ASSERT_EQ(img.at(0, y), frame[expect * SCREEN_W]) << y;
        for (int x = 0; x < SCREEN_W; x++) {
            ASSERT_EQ(img.at(2 * x, y), frame[expect * SCREEN_W + x]);
            ASSERT_EQ(img.at(2 * x + 1, y), frame[expect * SCREEN_W + x]);
        }
        if (expect == last) {
            run++;
        } else {
            if (last >= 0) {
                EXPECT_TRUE(run == 2 || run == 3) << last;
            }
            EXPECT_EQ(expect, last + 1);
            last = expect;
            run = 1;
        }
    }
    EXPECT_EQ(last, SCREEN_H - 1);
    EXPECT_EQ(std::vector<std::string>{}, [&] {
        std::vector<std::string> left;  // no temporary file stays behind
        for (auto &e : fs::directory_iterator(root))
            if (e.path().filename().string()[0] == '.') left.push_back(e.path().string());
        return left;
    }());
}

}  // namespace
