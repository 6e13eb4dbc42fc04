// The installer driven as a user would: typed keys in a terminal, the screen
// read back as text, the files and the exit code checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "terminal_session.h"

namespace fs = std::filesystem;

namespace {

const char kAnyKey[] = " ";
const char kEnter[] = "\r";
const char kCtrlC[] = "\x03";
const char kUp[] = "\x1b[A";
const char kF1[] = "\x1bOP";

// A character device like /dev/full (every write fails with "no space").
bool full_device(const fs::path &path) {
    return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

const std::string kThreeLines = "@echo off\r\ncls\r\nquadrel\r\n\x1a";
const std::string kSixLinesSlow =
    "@echo off\r\ncls\r\nspeechv2\r\nstalk\r\nquadrel\r\nstalk/q\r\n\x1a";

// The distribution as it stands in the distribution directory (names in the
// case they have there) and the name it gets on the destination.
struct DistFile {
    const char *source;
    const char *dest;
    size_t size;
};
// Sizes around the copy buffer of 29 blocks of 1024 bytes: empty, whole
// buffers, one byte past a buffer, one byte short of a block.
const DistFile kGameFiles[] = {
    {"QUADREL.EXE", "QUADREL.EXE", 3000}, {"ques.db", "QUES.DB", 2 * 29696},
    {"quesph.db", "QUESPH.DB", 0},        {"fillin.db", "FILLIN.DB", 29697},
    {"picture.db", "PICTURE.DB", 100000}, {"picture.ndx", "PICTURE.NDX", 1023},
    {"EGAVGA.BGI", "EGAVGA.BGI", 29696},
};
const DistFile kSpeechFiles[] = {
    {"speechv2.exe", "speechv2.exe", 1500},
    {"speechv3.exe", "speechv3.exe", 1700},
    {"stalk.exe", "stalk.exe", 2100},
};

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> names_in(const fs::path &dir) {
    std::set<std::string> names;
    if (fs::is_directory(dir))
        for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

// Drives A:, B: and C: in a temporary directory; the installer starts in
// A:\DIST, the distribution.
class Install : public ::testing::Test {
  protected:
    fs::path root, a, b, c, dist;

    void SetUp() override {
        char tmpl[] = "/tmp/quadrel-install-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        a = root / "a";
        b = root / "b";
        c = root / "c";
        dist = a / "dist";
        fs::create_directories(dist);
        fs::create_directories(b);
        fs::create_directories(c);
        std::mt19937 gen(7);
        auto make = [&](const DistFile &f) {
            std::string bytes(f.size, '\0');
            for (char &ch : bytes) ch = static_cast<char>(gen());
            write_file(dist / f.source, bytes);
        };
        for (const auto &f : kGameFiles) make(f);
        for (const auto &f : kSpeechFiles) make(f);
        fs::permissions(dist / "QUADREL.EXE", fs::perms::owner_all, fs::perm_options::add);
    }

    void TearDown() override {
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(root, ec))
            if (e.is_directory() && !e.is_symlink())
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    std::unique_ptr<TerminalSession> start(const std::string &drives = "", int run_as = -1,
                                           bool under_shell = false) {
        std::string table =
            drives.empty() ? "A=" + a.string() + ";B=" + b.string() + ";C=" + c.string() : drives;
        return std::make_unique<TerminalSession>(QUADREL_INSTALL_BIN, dist.string(), table, run_as,
                                                 under_shell);
    }

    // The greeting, then H or F.
    static void choose(TerminalSession &s, const char *floppy_or_hard) {
        s.expect(0, 8, "This program is used to install Quadrelle(tm) on your computer.");
        s.expect(1, 10, "Press any key to begin installation or CTRL-BREAK to exit.");
        s.type(kAnyKey);
        s.expect(3, 13, "Do you wish to run Quadrelle(tm) off the floppy disk");
        s.expect(4, 24, "or install it on a hard drive?");
        s.expect(5, 16, "Press \"F\" for floppy or \"H\" for hard drive.");
        s.type(floppy_or_hard);
    }

    // The installer with files limited to `limit` bytes: a write past it fails
    // as on a full disk (SIGXFSZ, which would end it, ignored).
    std::unique_ptr<TerminalSession> start_with_file_limit(rlim_t limit) {
        rlimit was{}, limited{};
        getrlimit(RLIMIT_FSIZE, &was);
        limited = {limit, was.rlim_max};
        struct sigaction ignore {
        }, old{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        setrlimit(RLIMIT_FSIZE, &limited);
        auto s = start();
        setrlimit(RLIMIT_FSIZE, &was);
        sigaction(SIGXFSZ, &old, nullptr);
        return s;
    }

    static void no_speech(TerminalSession &s) {
        s.expect(11, 1,
                 "Quadrelle(tm) supports The Speech Thing(R) which produces synthesized speech.");
        s.expect(12, 22, "Do you have the Speech Thing(R)?");
        s.expect(13, 21, "Press \"Y\" for Yes or \"N\" for No.");
        s.type("n");
    }

    // A name, one key at a time: every key read empties the type-ahead.
    static void type_name(TerminalSession &s, const std::string &name) {
        for (char k : name) s.type(std::string(1, k));
    }

    // The default hard-disk answers: C, \QD, no Speech Thing.
    void install_defaults() {
        auto s = start();
        choose(*s, "h");
        s->type(kEnter);
        s->type(kEnter);
        no_speech(*s);
        EXPECT_EQ(s->finish(), 0);
    }

    void expect_game_files(const fs::path &dir, const std::string &batch) {
        EXPECT_EQ(read_file(dir / "QD.BAT"), batch);
        for (const auto &f : kGameFiles)
            EXPECT_TRUE(read_file(dir / f.dest) == read_file(dist / f.source))
                << f.dest << " differs from the distribution's " << f.source;
    }

    static std::set<std::string> game_names() {
        std::set<std::string> names{"QD.BAT"};
        for (const auto &f : kGameFiles) names.insert(f.dest);
        return names;
    }

    static void expect_terminal_restored(const TerminalSession &s) {
        termios now = s.terminal(), was = s.initial_terminal();
        EXPECT_EQ(now.c_lflag, was.c_lflag);
        EXPECT_EQ(now.c_iflag, was.c_iflag);
        EXPECT_EQ(now.c_oflag, was.c_oflag);
        EXPECT_EQ(now.c_cc[VMIN], was.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], was.c_cc[VTIME]);
        EXPECT_EQ(s.screen().unknown, "") << "sequences the text screen does not have";
    }

    static void expect_final_screen(const TerminalSession &s) {
        EXPECT_EQ(s.screen().text(0, 0), std::string(18, ' ') +
                                             "Installation process successfully completed." +
                                             std::string(18, ' '));
        EXPECT_EQ(s.screen().text(11, 18, 43), "When ready, press QD <ENTER> to begin play.");
    }
};

TEST_F(Install, HardDiskWithDefaultAnswers) {
    auto s = start();
    choose(*s, "h");
    s->expect(5, 61, "H");
    s->expect(7, 11, "Which drive do you wish to install Quadrelle(tm) on?  C");
    s->type(kEnter);
    s->expect(7, 65, "C");
    s->expect(9, 18, "What directory name would you like?  \\QD");
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);

    expect_final_screen(*s);
    EXPECT_EQ(s->screen().text(3, 0), std::string(80, ' '));
    EXPECT_EQ(names_in(c), std::set<std::string>{"QD"});
    EXPECT_EQ(names_in(c / "QD"), game_names());
    expect_game_files(c / "QD", kThreeLines);
    EXPECT_EQ(read_file(dist / "qd.bat"), kThreeLines);
    EXPECT_TRUE((fs::status(c / "QD" / "QUADREL.EXE").permissions() & fs::perms::owner_exec) !=
                fs::perms::none)
        << "the game program must stay a program";
    EXPECT_EQ(s->transcript().find("Insert"), std::string::npos);
    expect_terminal_restored(*s);
}

TEST_F(Install, HardDiskWithSpeechThingOnSlowComputer) {
    auto s = start();
    choose(*s, "h");
    s->type(kEnter);
    s->type(kEnter);
    s->expect(12, 22, "Do you have the Speech Thing(R)?");
    s->type("Y");
    s->expect(13, 55, "Y");
    s->expect(15, 0,
              "Is this a slower computer running at 6 MHz or lower such as an original IBM PC?");
    s->expect(16, 21, "Press \"Y\" for Yes or \"N\" for No.");
    s->type("y");
    // The answer at the cursor, (16, 55), just before the screen is cleared.
    s->expect(0, 23, "Beginning installation process...");
    EXPECT_NE(s->transcript().find("\x1b[17;56HY"), std::string::npos);
    s->expect(2, 12, "Insert the Speech Thing(R) Disk #2 into current drive.");
    s->expect(3, 27, "Press any key when ready.");
    s->type(kAnyKey);
    s->expect(5, 14, "Insert the Quadrelle(tm) Disk into current drive.");
    s->expect(6, 27, "Press any key when ready.");
    // The two drivers are in place before anything else is written.
    EXPECT_EQ(names_in(c / "QD"), (std::set<std::string>{"speechv2.exe", "stalk.exe"}));
    EXPECT_TRUE(read_file(c / "QD" / "speechv2.exe") == read_file(dist / "speechv2.exe"));
    EXPECT_TRUE(read_file(c / "QD" / "stalk.exe") == read_file(dist / "stalk.exe"));
    EXPECT_FALSE(fs::exists(dist / "qd.bat"));
    s->type(kAnyKey);
    EXPECT_EQ(s->finish(), 0);

    expect_final_screen(*s);
    auto names = game_names();
    names.insert({"speechv2.exe", "stalk.exe"});
    EXPECT_EQ(names_in(c / "QD"), names);
    expect_game_files(c / "QD", kSixLinesSlow);
    expect_terminal_restored(*s);
}

TEST_F(Install, FloppyOnTheSameDriveCopiesNothing) {
    auto s = start();
    choose(*s, "f");
    s->expect(5, 61, "F");
    s->expect(7, 11, "Which drive do you wish to install Quadrelle(tm) on?   ");
    s->type("a");
    s->expect(7, 65, "A");
    s->expect(12, 22, "Do you have the Speech Thing(R)?");
    s->type("y");
    s->expect(15, 0, "Is this");
    s->type("n");  // a fast computer: SPEECHV3
    EXPECT_EQ(s->finish(), 255);

    expect_final_screen(*s);
    EXPECT_EQ(s->screen().text(3, 24, 32), "***********IMPORTANT!***********");
    EXPECT_EQ(s->screen().text(5, 19),
              "If you wish to utilize The Speech Thing(R)," + std::string(18, ' '));
    EXPECT_EQ(s->screen().text(6, 21, 38), "the files, SPEECHV3.EXE and STALK.EXE,");
    EXPECT_EQ(s->screen().text(7, 9, 61),
              "need to be loaded into memory prior to loading Quadrelle(tm).");
    EXPECT_EQ(s->screen().text(9, 14, 52), "Both files may be found on The Speech Thing Disk #2.");
    EXPECT_EQ(s->transcript().find("Insert"), std::string::npos);
    EXPECT_EQ(read_file(dist / "qd.bat"), kThreeLines);
    EXPECT_TRUE(names_in(b).empty());
    EXPECT_TRUE(names_in(c).empty());
    expect_terminal_restored(*s);
}

TEST_F(Install, FloppyOnTheOtherDrive) {
    auto s = start();
    choose(*s, "F");
    s->type("c");
    s->expect(9, 30, "Please enter A or B.");
    s->type("B");
    s->expect(7, 65, "B");
    no_speech(*s);
    // The drive string goes at column 60: over the second of the two spaces
    // and the full stop.
    s->expect(0, 18, "Insert a blank, formatted disk into drive B:");
    s->expect(1, 27, "Press any key when ready.");
    EXPECT_TRUE(names_in(b).empty());
    s->type(kAnyKey);
    EXPECT_EQ(s->finish(), 255);

    expect_final_screen(*s);
    EXPECT_EQ(names_in(b), game_names());
    expect_game_files(b, kThreeLines);
    EXPECT_TRUE(names_in(c).empty());
    expect_terminal_restored(*s);
}

// B: on the very directory the installer runs from: a floppy "on the other
// drive" finds each file already in place and must not empty it.
TEST_F(Install, FloppyOnAnotherLetterForTheSameDirectory) {
    std::map<std::string, std::string> before;
    for (const auto &f : kGameFiles) before[f.source] = read_file(dist / f.source);
    auto s = start("A=" + dist.string() + ";B=" + dist.string() + ";C=" + c.string());
    choose(*s, "f");
    s->type("b");
    no_speech(*s);
    s->expect(0, 18, "Insert a blank, formatted disk into drive B:");
    s->type(kAnyKey);
    EXPECT_EQ(s->finish(), 255);
    expect_final_screen(*s);
    for (const auto &f : kGameFiles)
        EXPECT_TRUE(read_file(dist / f.source) == before[f.source]) << f.source << " was changed";
    EXPECT_EQ(read_file(dist / "qd.bat"), kThreeLines);
}

// Typed names: upper case, relative to the drive's current directory (A:'s
// is \DIST, C:'s its root), Backspace, at most nine characters, and the
// default kept for a single character.
struct DirectoryCase {
    const char *name;
    const char *drive;
    std::vector<std::string> typed;  // one key each
    const char *shown;               // at (9, 55) before Enter
    const char *installed;
};

void PrintTo(const DirectoryCase &c, std::ostream *os) { *os << c.name; }

class InstallDirectory : public Install, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(InstallDirectory, GoesWhereTyped) {
    const DirectoryCase &p = GetParam();
    auto s = start();
    choose(*s, "h");
    s->type(p.drive);
    s->expect(9, 18, "What directory name would you like?  \\QD");
    for (const auto &k : p.typed) s->type(k);
    s->expect(9, 55, p.shown);
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);
    expect_game_files(root / p.installed, kThreeLines);
    EXPECT_EQ(names_in(root / p.installed), game_names());
}

INSTANTIATE_TEST_SUITE_P(
    Names, InstallDirectory,
    ::testing::Values(
        DirectoryCase{"UpperCase", kEnter, {"g", "a", "m", "e", "s"}, "GAMES", "c/GAMES"},
        DirectoryCase{
            "RelativeToCurrentDirectory", "a", {"g", "a", "m", "e", "s"}, "GAMES", "a/dist/GAMES"},
        DirectoryCase{"FromTheRoot", "A", {"\\", "g", "a", "m", "e", "s"}, "\\GAMES", "a/GAMES"},
        DirectoryCase{"OneCharacterKeepsDefault", "c", {"x"}, "X  ", "c/QD"},
        DirectoryCase{
            "Backspace", kEnter, {"g", "a", "m", "e", "z", "\x7f", "s"}, "GAMES ", "c/GAMES"},
        DirectoryCase{"KeysOutsideTheRangeIgnored",
                      kEnter,
                      {"g", "\x1b", "{", "a", kF1, kUp, "m", "e", "s"},
                      "GAMES",
                      "c/GAMES"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Install, NamesLeavingTheDriveAreRefused) {
    auto s = start();
    choose(*s, "h");
    s->type(kEnter);
    for (const char *bad : {"..\\esc", "c:x", "a*b"}) {
        s->expect(9, 18, "What directory name would you like?  \\QD");
        type_name(*s, bad);
        s->type(kEnter);
        s->expect(11, 17, "Directory could not be created...rename.");
    }
    type_name(*s, "ok");
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);
    EXPECT_EQ(names_in(root), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(names_in(c), std::set<std::string>{"OK"});
}

TEST_F(Install, UncountedDriveThenEnterFallsBackToC) {
    auto s = start();
    choose(*s, kUp);  // extended keys are no answer
    s->type(kF1);
    s->type("\x1b");
    s->type("h");
    s->type("z");
    s->expect(9, 27, "Drive not found...reenter.");
    s->expect(7, 11, "Which drive do you wish to install Quadrelle(tm) on?  C");
    s->type(kEnter);
    s->expect(7, 65, "C");
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);
    EXPECT_EQ(names_in(c / "QD"), game_names());
}

TEST_F(Install, InstallingTwiceAsksForAnotherName) {
    install_defaults();
    auto s = start();
    choose(*s, "h");
    s->type(kEnter);
    s->type(kEnter);
    s->expect(11, 17, "Directory could not be created...rename.");
    s->expect(9, 55, "\\QD        ");
    type_name(*s, "qd2");
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);
    expect_game_files(c / "QD", kThreeLines);
    expect_game_files(c / "QD2", kThreeLines);
}

TEST_F(Install, MissingSourceFileStopsWithTheIoError) {
    fs::remove(dist / "picture.db");
    auto s = start();
    choose(*s, "h");
    s->type(kEnter);
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);
    const TextScreen &t = s->screen();
    EXPECT_EQ(t.text(0, 0, 58), "An I/O error has occurred during the installation process.");
    EXPECT_EQ(t.text(1, 0), std::string(80, ' '));
    EXPECT_EQ(t.text(2, 0, 61), "Please check your disks and drives for possible malfunctions.");
    EXPECT_EQ(t.text(4, 0, 76),
              "When ready to try again, remove the Quadrelle(tm) directory and its contents");
    EXPECT_EQ(t.text(5, 0, 55), "from the destination drive.  Then type INSTALL <ENTER>.");
    EXPECT_EQ(t.row, 7);
    EXPECT_EQ(t.column, 0);
    // What was copied before the missing file stays.
    EXPECT_EQ(names_in(c / "QD"), (std::set<std::string>{"QD.BAT", "QUADREL.EXE", "QUES.DB",
                                                         "QUESPH.DB", "FILLIN.DB"}));
    EXPECT_TRUE(read_file(c / "QD" / "FILLIN.DB") == read_file(dist / "fillin.db"));
    expect_terminal_restored(*s);
}

// A destination that fills up or cannot take the file, on a floppy in B:.
struct DestinationCase {
    const char *name;
    bool (*prepare)(const fs::path &b);  // false: cannot be set up here (skipped)
    const char *first_line;
    const char *last_copied;  // the files before it are in place
    rlim_t file_limit = 0;    // when set, files cannot grow past it: the disk is full there
};

void PrintTo(const DestinationCase &c, std::ostream *os) { *os << c.name; }

class InstallDestination : public Install, public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(InstallDestination, StopsWithItsMessage) {
    const DestinationCase &p = GetParam();
    int run_as = -1;
    if (std::string(p.name) == "ReadOnly" && geteuid() == 0) {
        // Root writes into read-only directories: the installer runs as
        // nobody, the distribution (where qd.bat is written) open to it.
        run_as = 65534;
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(dist, fs::perms::all);
        for (const auto &e : fs::directory_iterator(dist))
            fs::permissions(e.path(), fs::perms::others_read, fs::perm_options::add);
    }
    if (!p.prepare(b)) GTEST_SKIP() << "cannot make a device node here (not root)";
    auto s = p.file_limit ? start_with_file_limit(p.file_limit) : start("", run_as);
    choose(*s, "f");
    s->type("b");
    no_speech(*s);
    s->expect(1, 27, "Press any key when ready.");
    s->type(kAnyKey);
    EXPECT_EQ(s->finish(), 0);
    EXPECT_EQ(s->screen().text(0, 0, strlen(p.first_line)), p.first_line);
    if (std::string(p.first_line).starts_with("A write")) {
        EXPECT_EQ(s->screen().text(2, 0, 68),
                  "The most likely cause of this error is an inadequate amount of space");
        EXPECT_EQ(s->screen().text(3, 0, 25), "on the destination drive.");
        EXPECT_EQ(s->screen().text(5, 0, 76),
                  "When ready to try again, remove the Quadrelle(tm) directory and its contents");
        EXPECT_EQ(s->screen().text(6, 0, 55),
                  "from the destination drive.  Then type INSTALL <ENTER>.");
    }
    // The files before the one that failed are in place (QD.BAT comes first).
    for (const auto &f : kGameFiles) {
        if (std::string(p.last_copied) == "QD.BAT" || std::string(f.dest) == p.last_copied) break;
        EXPECT_TRUE(read_file(b / f.dest) == read_file(dist / f.source)) << f.dest;
    }
    // A disk that fills up holds the file up to where it was full.
    if (p.file_limit) {
        EXPECT_EQ(fs::file_size(b / p.last_copied), p.file_limit);
    }
    expect_terminal_restored(*s);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InstallDestination,
    ::testing::Values(
        // A device in the file's place, inside the drive (a link out of the
        // drive is never written through): the full device (as /dev/full),
        // which is not written to.
        DestinationCase{"FullAtAWholeBuffer",
                        [](const fs::path &b) { return full_device(b / "QUES.DB"); },
                        "A write error has occured.", "QUES.DB"},
        DestinationCase{"FullAtTheLastPiece",
                        [](const fs::path &b) { return full_device(b / "PICTURE.NDX"); },
                        "A write error has occured.", "PICTURE.NDX"},
        // The disk fills up in the middle of a file: at a whole buffer of
        // QUES.DB (the second), at the last, short piece of QUADREL.EXE.
        DestinationCase{"FillsUpAtAWholeBuffer", [](const fs::path &) { return true; },
                        "A write error has occured.", "QUES.DB", 29 * 1024},
        DestinationCase{"FillsUpAtTheLastPiece", [](const fs::path &) { return true; },
                        "A write error has occured.", "QUADREL.EXE", 2999},
        // Something other than a file in a file's place: a FIFO (which would
        // hold the open until something read it), the terminal itself.
        DestinationCase{
            "FifoInAFilesPlace",
            [](const fs::path &b) { return mkfifo((b / "QUES.DB").c_str(), 0666) == 0; },
            "A write error has occured.", "QUES.DB"},
        DestinationCase{"TerminalInAFilesPlace",
                        [](const fs::path &b) {
                            return mknod((b / "QUES.DB").c_str(), S_IFCHR | 0666, makedev(5, 0)) ==
                                   0;
                        },
                        "A write error has occured.", "QUES.DB"},
        DestinationCase{"CannotBeCreated",
                        [](const fs::path &b) { return fs::create_directory(b / "fillin.db"); },
                        "An I/O error has occurred during the installation process.", "FILLIN.DB"},
        DestinationCase{"ReadOnly",
                        [](const fs::path &b) {
                            fs::permissions(b, fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
                            return true;
                        },
                        "An I/O error has occurred during the installation process.", "QD.BAT"}),
    [](const auto &info) { return std::string(info.param.name); });

// A FIFO where the installer writes qd.bat (the distribution) is no file to
// write: the write error, at once. One in place of a file of the
// distribution is no file to read: the I/O error; so is a link there to an
// endless device, which would fill the disk. None is opened.
TEST_F(Install, WhatIsNotAFileIsNeverWaitedOn) {
    struct Case {
        const char *name;
        fs::path place;
        bool fifo;  // else a link to /dev/zero
        const char *first_line;
    };
    const Case cases[] = {
        {"a FIFO as qd.bat in the distribution", dist / "qd.bat", true,
         "A write error has occured."},
        {"a FIFO as a file of the distribution", dist / "picture.db", true,
         "An I/O error has occurred during the installation process."},
        {"a link to /dev/zero as a file of the distribution", dist / "ques.db", false,
         "An I/O error has occurred during the installation process."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(c / "QD");
        bool existed = fs::exists(k.place);
        std::string kept = read_file(k.place);
        fs::remove(k.place);
        if (k.fifo)
            ASSERT_EQ(mkfifo(k.place.c_str(), 0666), 0);
        else
            fs::create_symlink("/dev/zero", k.place);
        // Files of at most 1 MiB, so that an installer that copied the
        // endless device could not fill the disk.
        auto s = start_with_file_limit(1 << 20);
        choose(*s, "h");
        s->type(kEnter);
        s->type(kEnter);
        no_speech(*s);
        EXPECT_EQ(s->finish(), 0);
        EXPECT_EQ(s->screen().text(0, 0, strlen(k.first_line)), k.first_line);
        EXPECT_EQ(fs::is_fifo(k.place), k.fifo);
        expect_terminal_restored(*s);
        fs::remove(k.place);
        if (existed) write_file(k.place, kept);
    }
}

// A link in a file's place on B: that leads out of the drive: the file it
// leads to is untouched, the copy stops with the I/O error.
TEST_F(Install, AFileLinkOutOfTheDriveIsNotWrittenThrough) {
    fs::create_directory(root / "outside");
    write_file(root / "outside" / "victim", "keep me");
    fs::create_symlink(root / "outside" / "victim", b / "QUES.DB");
    auto s = start();
    choose(*s, "f");
    s->type("b");
    no_speech(*s);
    s->expect(1, 27, "Press any key when ready.");
    s->type(kAnyKey);
    EXPECT_EQ(s->finish(), 0);
    EXPECT_EQ(s->screen().text(0, 0, 58),
              "An I/O error has occurred during the installation process.");
    EXPECT_EQ(read_file(root / "outside" / "victim"), "keep me");
    EXPECT_EQ(names_in(root / "outside"), std::set<std::string>{"victim"});
}

// A directory link inside C: that leads out of it: no directory is made
// through it; a name inside the drive then installs as usual. A link that
// stays inside the drive may be used.
TEST_F(Install, ADirectoryLinkOutOfTheDriveIsNotUsed) {
    fs::create_directory(root / "outside");
    fs::create_directory_symlink(root / "outside", c / "SUB");
    fs::create_directory(c / "REAL");
    fs::create_directory_symlink(c / "REAL", c / "INNER");
    auto s = start();
    choose(*s, "h");
    s->type(kEnter);
    s->expect(9, 18, "What directory name would you like?  \\QD");
    type_name(*s, "\\sub\\qd");
    s->type(kEnter);
    s->expect(11, 17, "Directory could not be created...rename.");
    type_name(*s, "inner\\qd");
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);
    EXPECT_TRUE(names_in(root / "outside").empty());
    EXPECT_EQ(names_in(c / "REAL" / "QD"), game_names());
}

// A signal that ends the installer otherwise (SIGQUIT) still puts the
// terminal back first.
TEST_F(Install, SigquitPutsTheTerminalBack) {
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // no core file in the distribution
    auto s = start();
    choose(*s, "h");
    s->send_signal(SIGQUIT);
    EXPECT_EQ(s->finish(SIGQUIT), -1);
    expect_terminal_restored(*s);
}

// Ctrl-C at a key read, or SIGINT/SIGTERM/SIGHUP: the terminated message, exit 0,
// the terminal as it was, what was done so far kept.
struct BreakCase {
    const char *name;
    std::vector<std::string> keys;  // to reach the point of the break
    int signal;                     // 0: type Ctrl-C
    bool directory_made;
};

void PrintTo(const BreakCase &c, std::ostream *os) { *os << c.name; }

class InstallBreak : public Install, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(InstallBreak, EndsTheInstallation) {
    const BreakCase &p = GetParam();
    auto s = start();
    for (const auto &k : p.keys) s->type(k);
    if (p.signal)
        s->send_signal(p.signal);
    else
        s->type(kCtrlC);
    EXPECT_EQ(s->finish(), 0);
    EXPECT_EQ(s->screen().text(0, 0), "Installation process terminated." + std::string(48, ' '));
    for (int r = 1; r < 25; ++r) EXPECT_EQ(s->screen().text(r, 0), std::string(80, ' '));
    EXPECT_EQ(fs::exists(c / "QD"), p.directory_made);
    expect_terminal_restored(*s);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, InstallBreak,
    ::testing::Values(BreakCase{"CtrlCAtTheGreeting", {}, 0, false},
                      BreakCase{"CtrlCAtTheDriveLetter", {" ", "h"}, 0, false},
                      BreakCase{"CtrlCInTheDirectoryName", {" ", "h", "\r", "g", "a"}, 0, false},
                      BreakCase{
                          "CtrlCAtTheSpeechDiskPrompt", {" ", "h", "\r", "\r", "y", "n"}, 0, true},
                      BreakCase{"SigintAtTheSpeechQuestion", {" ", "h", "\r", "\r"}, SIGINT, true},
                      BreakCase{"SigtermAtTheFloppyDrive", {" ", "f"}, SIGTERM, false},
                      BreakCase{"SighupAtTheDirectoryName", {" ", "h", "\r"}, SIGHUP, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Stopped in the middle of the directory name and continued with fg from a
// shell with job control: the terminal is the shell's while stopped, and on
// the continue the keys are raw again and the question is drawn again as it
// was, over what the shell wrote; the installation then finishes.
struct StopCase {
    const char *name;
    const char *key;  // typed to stop it, or
    int signal;       // sent to stop it
    // SIGSTOP cannot be caught: the shell puts the terminal back itself.
    bool shell_restores_terminal;
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

class InstallStop : public Install, public ::testing::WithParamInterface<StopCase> {};

TEST_P(InstallStop, GivesTheTerminalBackAndComesBackToTheQuestion) {
    const StopCase &p = GetParam();
    auto s = start("", -1, true);
    choose(*s, "h");
    s->type(kEnter);
    s->expect(9, 18, "What directory name would you like?  \\QD");
    type_name(*s, "ga");
    if (p.key)
        s->type(p.key);
    else
        s->send_signal(p.signal);
    ASSERT_TRUE(s->expect_output("[1]+  Stopped"));
    if (p.shell_restores_terminal)
        s->set_terminal(s->initial_terminal());
    else
        expect_terminal_restored(*s);
    size_t stopped_at = s->transcript().size();
    s->write_keys("fg\r");
    // Drawn again: the question with the name so far, the shell's lines gone.
    ASSERT_TRUE(s->expect_output("\x1b[2J", stopped_at));
    s->expect(9, 18, "What directory name would you like?  GA" + std::string(23, ' '));
    EXPECT_EQ(s->screen().dump().find("Stopped"), std::string::npos) << s->screen().dump();
    EXPECT_EQ(s->screen().text(7, 11, 55),
              "Which drive do you wish to install Quadrelle(tm) on?  C");
    EXPECT_EQ(s->screen().text(1, 10, 58),
              "Press any key to begin installation or CTRL-BREAK to exit.");
    termios raw = s->terminal();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(raw.c_iflag & ICRNL, 0u);
    type_name(*s, "me");
    s->expect(9, 55, "GAME");
    s->type(kEnter);
    no_speech(*s);
    EXPECT_EQ(s->finish(), 0);
    expect_final_screen(*s);
    EXPECT_EQ(names_in(c / "GAME"), game_names());
    expect_terminal_restored(*s);
}

INSTANTIATE_TEST_SUITE_P(Stops, InstallStop,
                         ::testing::Values(StopCase{"CtrlZ", "\x1a", 0, false},
                                           StopCase{"Sigtstp", nullptr, SIGTSTP, false},
                                           StopCase{"Sigstop", nullptr, SIGSTOP, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
