// Opening the game's files without regard to case, the read-only fallback of
// the data files, and replacing a file so that a failure never damages it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "platform/common/backend.h"
#include "platform/common/png_out.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/headless_run.h"
#include "support/in_process.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void put(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Runs f in a child process as an ordinary user (when we are root, so that
// file permissions apply); true when f returned true.
bool as_ordinary_user(const std::function<bool()> &f) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(f() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Files : public InProcessTest {
  protected:
    void SetUp() override {
        InProcessTest::SetUp();
        if (HasFatalFailure()) return;
        fs::permissions(dir_, fs::perms::all);  // the ordinary user works here too
        char a0[] = "quadrel-headless", a1[] = "--trace", a2[] = "trace.jsonl";
        char *argv[] = {a0, a1, a2};
        std::string error;
        ASSERT_TRUE(headless_configure(3, argv, &error)) << error;
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_)) {
            std::string n = e.path().filename().string();
            if (n != "trace.jsonl") names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Files, NamesAreMatchedWithoutRegardToCase) {
    put("QUES.DB", "upper");
    put("Hof.Dat", "mixed");
    struct {
        const char *asked, *mode, *want;
    } cases[] = {{"ques.db", "r+b", "upper"},
                 {"Ques.Db", "rb", "upper"},
                 {"QUES.DB", "rb", "upper"},
                 {"hof.dat", "rb", "mixed"},
                 {"HOF.DAT", "rb", "mixed"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked);
        FILE *f = plat_fopen(c.asked, c.mode);
        ASSERT_NE(f, nullptr);
        char buf[16] = {};
        EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), std::strlen(c.want));
        EXPECT_STREQ(buf, c.want);
        std::fclose(f);
    }
    EXPECT_EQ(plat_fopen("fillin.db", "r+b"), nullptr);
    // Writing goes to the file that is there, under its own name.
    FILE *f = plat_fopen("hof.dat", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(contents("Hof.Dat"), "new");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"Hof.Dat", "QUES.DB"}));
    // A name present in two spellings: the exact one wins.
    put("ques.db", "lower");
    FILE *g = plat_fopen("ques.db", "rb");
    ASSERT_NE(g, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 5, g), 5u);
    EXPECT_STREQ(buf, "lower");
    std::fclose(g);

    std::vector<trace_event> opens;
    for (const trace_event &e : read_trace_file("trace.jsonl")) {
        if (e.ev == "open") opens.push_back(e);
    }
    ASSERT_EQ(opens.size(), 8u);
    EXPECT_EQ(opens[0].str("name"), "ques.db");
    EXPECT_EQ(opens[0].str("mode"), "r+b");
    EXPECT_TRUE(opens[0].flag("ok"));
    EXPECT_EQ(opens[5].str("name"), "fillin.db");
    EXPECT_FALSE(opens[5].flag("ok"));
}

TEST_F(Files, AReadOnlyDataFileIsOpenedForReading) {
    put("PICTURE.DB", "pixels");
    fs::permissions("PICTURE.DB",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(as_ordinary_user([] {
        FILE *f = plat_fopen("picture.db", "r+b");
        if (!f) return false;
        char buf[8] = {};
        bool ok = std::fread(buf, 1, 6, f) == 6 && std::string(buf) == "pixels";
        std::fclose(f);
        // Writing modes get no such help.
        return ok && plat_fopen("picture.db", "wb") == nullptr;
    }));
}

TEST_F(Files, ReplacingWritesTheNewBytesAndKeepsThePermissions) {
    put("PLAYCFG.DAT", "old contents");
    fs::permissions("PLAYCFG.DAT",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const uint8_t data[] = {1, 2, 3, 0, 5};
    EXPECT_TRUE(plat_replace_file("playcfg.dat", "wb", data, sizeof data));
    EXPECT_EQ(contents("PLAYCFG.DAT"), std::string("\1\2\3\0\5", 5));
    EXPECT_EQ(fs::status("PLAYCFG.DAT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(plat_replace_file("hof.dat", "w+b", data, 0));
    EXPECT_EQ(contents("hof.dat"), "");
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"PLAYCFG.DAT", "hof.dat"}));
    std::vector<trace_event> t = read_trace_file("trace.jsonl");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].str("name"), "playcfg.dat");
    EXPECT_EQ(t[0].str("mode"), "wb");
    EXPECT_TRUE(t[0].flag("ok"));
}

TEST_F(Files, AFailedReplaceLeavesTheOldFileAndNoTemporary) {
    const std::string big(100000, 'x');
    const auto *data = reinterpret_cast<const uint8_t *>(big.data());
    // The disk fills up while writing (a file size limit stands in for it).
    put("hof.dat", "the old hall of fame");
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        _exit(plat_replace_file("hof.dat", "wb", data, big.size()) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contents("hof.dat"), "the old hall of fame");
    // The name is taken by a directory: the rename fails.
    fs::create_directory("playcfg.dat");
    put("playcfg.dat/inside", "kept");
    EXPECT_FALSE(plat_replace_file("playcfg.dat", "wb", data, 10));
    EXPECT_EQ(contents("playcfg.dat/inside"), "kept");
    // The temporary file cannot be created at all.
    EXPECT_FALSE(plat_replace_file("nowhere/hof.dat", "wb", data, 10));
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"hof.dat", "playcfg.dat"}));
    // A directory the player may not write to.
    fs::create_directory("locked");
    put("locked/hof.dat", "locked old");
    fs::permissions("locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(
        as_ordinary_user([&] { return !plat_replace_file("locked/hof.dat", "wb", data, 10); }));
    EXPECT_EQ(contents("locked/hof.dat"), "locked old");
    EXPECT_EQ(std::distance(fs::directory_iterator("locked"), fs::directory_iterator()), 1);
    std::vector<trace_event> t = read_trace_file("trace.jsonl");
    ASSERT_GE(t.size(), 2u);
    EXPECT_FALSE(t[0].flag("ok"));
}

// A game starting while another saves: its start-up clean-up may find the
// save's temporary file in the moment between its making and its locking,
// and remove it. The save then makes another and loses nothing.
TEST_F(Files, ASaveWhoseTemporaryIsRemovedBeforeItsLockStartsAgain) {
    put("hof.dat", "the old hall of fame");
    static std::vector<std::string> made;
    static std::vector<bool> removed;
    made.clear();
    removed.clear();
    replace_file_test_hook = [](const char *temp) {
        made.push_back(temp);
        if (made.size() == 1) plat_remove_stale_temporaries("hof.dat");  // the other game
        removed.push_back(access(temp, F_OK) != 0);
    };
    const std::string winners = "the new winners";
    bool ok = plat_replace_file("hof.dat", "wb", reinterpret_cast<const uint8_t *>(winners.data()),
                                winners.size());
    replace_file_test_hook = nullptr;
    EXPECT_TRUE(ok);
    EXPECT_EQ(contents("hof.dat"), winners);
    EXPECT_EQ(removed, (std::vector<bool>{true, false}));
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"hof.dat"}));
}

// Holding a save: a neighbour that holds it is waited for until it lets
// go; one that never lets go is passed by after a few seconds, so that the
// game never hangs; where no lock file can be made the game goes on at
// once. Nothing is left behind.
TEST_F(Files, HoldingASaveWaitsForTheNeighbourButNotForEver) {
    using clock = std::chrono::steady_clock;
    auto seconds_to_hold = [] {
        auto start = clock::now();
        plat_hold_file("hof.dat");
        double s = std::chrono::duration<double>(clock::now() - start).count();
        plat_release_file("hof.dat");
        return s;
    };
    EXPECT_LT(seconds_to_hold(), 1.0);  // nobody holds it
    // The neighbour: another game, a child that holds it for half a second
    // or (killed at the end) for ever.
    for (double hold : {0.5, 1000.0}) {
        SCOPED_TRACE(hold);
        int held[2];
        ASSERT_EQ(pipe(held), 0);
        pid_t pid = fork();
        if (pid == 0) {
            plat_hold_file("hof.dat");
            if (write(held[1], "x", 1) != 1) _exit(2);
            usleep(static_cast<useconds_t>(hold * 1e6));
            plat_release_file("hof.dat");
            _exit(0);
        }
        char x;
        ASSERT_EQ(read(held[0], &x, 1), 1);
        double waited = seconds_to_hold();
        if (hold < 1)
            EXPECT_GE(waited, 0.3);
        else
            EXPECT_GE(waited, 4.0);
        EXPECT_LT(waited, 8.0);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(held[0]);
        close(held[1]);
    }
    // The dead neighbour's lock file stays; it holds nobody off.
    EXPECT_LT(seconds_to_hold(), 1.0);
    fs::create_directory("locked");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::others_read |
                                  fs::perms::others_exec | fs::perms::group_exec);
    EXPECT_TRUE(as_ordinary_user([] {
        auto start = clock::now();
        plat_hold_file("locked/hof.dat");
        plat_release_file("locked/hof.dat");
        return clock::now() - start < std::chrono::seconds(1);
    }));
    EXPECT_EQ(leftovers(), (std::vector<std::string>{"locked"}));
}

// Only regular files open: a FIFO (which would block), a directory and a
// device under a file's name count as missing, in every mode.
TEST_F(Files, OnlyRegularFilesOpen) {
    ASSERT_EQ(mkfifo("ques.db", 0644), 0);
    fs::create_directory("fillin.db");
    fs::create_symlink("/dev/null", "picture.db");
    put("picture.ndx", "index");
    for (const char *name : {"ques.db", "fillin.db", "picture.db"})
        for (const char *mode : {"rb", "r+b", "wb"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            EXPECT_EQ(plat_fopen(name, mode), nullptr);
        }
    FILE *f = plat_fopen("picture.ndx", "r+b");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(fs::status("picture.db").type(), fs::file_type::character);
}

// The start of a run removes what interrupted saves left: the temporary
// files of hof.dat and playcfg.dat in any case of their names, and the lock
// file of a game killed while it held the hall of fame, and nothing else,
// not even a temporary or lock file that a running game still holds. It
// opens nothing the trace would show.
TEST(StaleTemporaries, AreRemovedAtStartAndNothingElse) {
    const std::vector<std::string> stale = {".hof.dat.a1B2c3", ".playcfg.dat.ZZZZZZ",
                                            ".HOF.DAT.000000", ".PlayCfg.Dat.q9Q9q9",
                                            ".hof.dat.lock"};
    const std::vector<std::string> kept = {
        ".hof.dat.abcde",    ".hof.dat.abcdefg", "hof.dat.abcdef",
        ".hof.dat.ab-def",   ".ques.db.abcdef",  ".hof.datXabcdef",
        ".playcfg.dat.held", ".hof.dat.linked",  ".playcfg.dat.lock"};
    headless_options o;
    o.files = {{"playcfg.dat", std::string(44, ' ')}};
    headless_result clean = run_headless(o);
    for (const std::string &n : stale) o.files[n] = "stale";
    for (const std::string &n : kept) o.files[n] = "kept";
    o.files.erase(".hof.dat.linked");
    o.files.erase(".playcfg.dat.held");
    o.files.erase(".playcfg.dat.lock");
    // A symbolic link of the pattern, and a temporary file a save holds.
    char tmpl[] = "/tmp/quadrel-stale-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    o.dir = tmpl;
    put(o.dir + "/target", "target");
    fs::create_symlink(o.dir + "/target", o.dir + "/.hof.dat.linked");
    put(o.dir + "/.playcfg.dat.held", "being written");
    int held = open((o.dir + "/.playcfg.dat.held").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    put(o.dir + "/.playcfg.dat.lock", "");
    int held_lock = open((o.dir + "/.playcfg.dat.lock").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held_lock, LOCK_EX), 0);
    headless_result r = run_headless(o);
    close(held);
    close(held_lock);
    std::set<std::string> left;
    for (const auto &e : fs::directory_iterator(o.dir)) left.insert(e.path().filename());
    for (const std::string &n : stale) EXPECT_EQ(left.count(n), 0u) << n;
    for (const std::string &n : kept) EXPECT_EQ(left.count(n), 1u) << n;
    EXPECT_EQ(contents(o.dir + "/target"), "target");
    auto opens = [](const headless_result &x) {
        std::vector<std::string> v;
        for (const trace_event &e : x.events("open")) v.push_back(e.str("name"));
        return v;
    };
    EXPECT_EQ(opens(r), opens(clean));
    fs::remove_all(o.dir);
}

// Saves killed at random moments: hof.dat is every time either the old file
// or the new one, whole, and the next start leaves no temporary file.
TEST(KilledSaves, LeaveTheOldOrTheNewFileWhole) {
    char tmpl[] = "/tmp/quadrel-kill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // Two versions of different lengths: a torn or short file shows.
    const std::string a(300, 'a'), b(100, 'b');
    put(dir + "/hof.dat", a);
    std::mt19937 gen(2024);
    std::set<std::string> temporaries;  // left behind by the kills
    for (int kill_no = 0; kill_no < 150; kill_no++) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(3);
            for (int i = 0;; i++) {
                const std::string &v = i % 2 ? a : b;
                plat_replace_file("hof.dat", "wb", reinterpret_cast<const uint8_t *>(v.data()),
                                  v.size());
            }
        }
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(gen));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        std::string now = contents(dir + "/hof.dat");
        ASSERT_TRUE(now == a || now == b) << "kill " << kill_no << ": " << now.size() << " bytes";
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string()[0] == '.') temporaries.insert(e.path().filename());
    }
    // The next start: the game run once in that directory.
    headless_options o;
    o.dir = dir;
    headless_result r = run_headless(o);
    EXPECT_EQ(r.exit_code, 0);
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    std::cout << temporaries.size() << " temporary files left by 150 kills\n";
    fs::remove_all(dir);
}

TEST(Png, IndexesAndPaletteComeBackExactly) {
    std::vector<uint8_t> pixels(SCREEN_W * SCREEN_H);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) % 16);
    uint8_t regs[16] = {0, 1, 2, 3, 4, 5, 6, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    regs[3] = 20;
    std::string path =
        (fs::temp_directory_path() / ("quadrel-png-" + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(png_write_indexed(path.c_str(), pixels.data(), SCREEN_W, SCREEN_H, regs));
    screen_image img = read_screen_png(path);
    fs::remove(path);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.pixels, pixels);
    for (int i = 0; i < 16; i++) EXPECT_EQ(img.palette_value[i], regs[i]) << i;
    struct {
        uint8_t value;
        std::array<uint8_t, 3> rgb;
    } rule[] = {{0, {0, 0, 0}},           {1, {0, 0, 0xAA}},        {6, {0xAA, 0xAA, 0}},
                {20, {0xAA, 0x55, 0}},    {56, {0x55, 0x55, 0x55}}, {57, {0x55, 0x55, 0xFF}},
                {62, {0xFF, 0xFF, 0x55}}, {63, {0xFF, 0xFF, 0xFF}}, {7, {0xAA, 0xAA, 0xAA}}};
    for (const auto &r : rule) {
        uint8_t rgb[3];
        ega_value_rgb(r.value, rgb);
        EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}), r.rgb) << int(r.value);
    }
    EXPECT_FALSE(
        png_write_indexed("/nonexistent-dir/x.png", pixels.data(), SCREEN_W, SCREEN_H, regs));
}

}  // namespace
