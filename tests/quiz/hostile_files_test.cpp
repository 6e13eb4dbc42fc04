// Data files a hostile user or a failing disk would leave: huge files without
// a zero byte, FIFOs, devices and directories under a data file's name, and
// a picture file too short to fill the picture. Each is dealt with at once:
// the file error screen, or a picture that is the same on every run.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quiz/fillin_db.h"
#include "quiz/picture_db.h"
#include "quiz/question_db.h"
#include "quiz/quiz_run.h"

namespace fs = std::filesystem;

namespace {

class HostileFiles : public QuizRun {};

// A file that holds no zero byte for longer than its format can hold, with
// whole records after that: a reader that reads past what the format holds
// finds them and plays on instead of showing the error screen.
bytes endless_then(size_t garbage, const bytes &whole) {
    bytes b(garbage, 'x');
    b.insert(b.end(), whole.begin(), whole.end());
    return b;
}

bytes whole_questions() {
    bytes b;
    for (int n = 0; n < 485; n++) {
        bytes r = question_record("Q?", "right", "w1", "w2", "w3");
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

bytes whole_index() {
    bytes b;
    for (int n = 0; n < 40; n++) {
        bytes e = picture_index_entry('0', '0', "answer", int16_t(plain_picture_record(1).size()));
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

bytes whole_phrases() {
    bytes b;
    for (int n = 0; n < 100; n++) {
        bytes e = fillin_entry('0', '0', "phrase");
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

struct Case {
    const char *name;
    const char *file;
    std::function<void(const std::string &path)> make;
    std::function<void()> load;
    std::string message;  // as drawn at y = 285
};

std::vector<Case> cases() {
    auto fifo = [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); };
    return {
        // The most each format holds: 485 x (77 + 4 x 40), 40 x 35, 100 x 33 bytes.
        {"ques.db endless", "ques.db",
         [](const std::string &p) { write_file(p, endless_then(114945, whole_questions())); },
         load_questions, "236,285:Can't open \"QUES.DB\"."},
        {"picture.ndx endless", "picture.ndx",
         [](const std::string &p) { write_file(p, endless_then(1400, whole_index())); },
         [] { load_picture(1); }, "224,285:Can't open \"PICTURE.NDX\"."},
        {"fillin.db endless", "fillin.db",
         [](const std::string &p) { write_file(p, endless_then(3300, whole_phrases())); },
         load_fillin, "228,285:Can't open \"FILLIN.DB\"."},
        {"ques.db a FIFO", "ques.db", fifo, load_questions, "236,285:Can't open \"QUES.DB\"."},
        {"picture.ndx a FIFO", "picture.ndx", fifo, [] { load_picture(0); },
         "224,285:Can't open \"PICTURE.NDX\"."},
        {"fillin.db a directory", "fillin.db",
         [](const std::string &p) { fs::create_directory(p); }, load_fillin,
         "228,285:Can't open \"FILLIN.DB\"."},
        {"picture.db a device", "picture.db",
         [](const std::string &p) { fs::create_symlink("/dev/zero", p); }, [] { load_picture(1); },
         "220,285:Can't open \"PICTURE.DB\"."},
    };
}

TEST_F(HostileFiles, GiveTheFileErrorScreenAtOnce) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        std::string path = (dir_ / c.file).string();
        std::string reason = run(
            "Esc\n", 1,
            [&] {
                fs::remove(path);
                c.make(path);
            },
            c.load);
        EXPECT_EQ(reason, "exit");
        std::vector<std::string> red = drawn(12);
        ASSERT_FALSE(red.empty());
        EXPECT_EQ(red[0], c.message);
        fs::remove_all(path);
        write_fixtures(dir_.string());
    }
}

// The pictures the title screen shows from a picture file that holds none:
// the picture buffer as it was allocated, on two runs whose fresh memory
// differs (the C library's and the sanitizer's fill bytes).
screen_image title_with_empty_pictures(const char *fill) {
    headless_options o;
    o.files = fixture_file_map();
    o.files["picture.db"] = "";
    o.seed = 3;
    o.script = "wait 2000\nsnap title.png\n";
    const char *asan = getenv("ASAN_OPTIONS");
    std::string old_asan = asan ? asan : "";
    setenv("MALLOC_PERTURB_", fill, 1);
    setenv("ASAN_OPTIONS",
           (old_asan + (old_asan.empty() ? "" : ":") +
            "max_malloc_fill_size=65536:malloc_fill_byte=" + fill)
               .c_str(),
           1);
    headless_result r = run_headless(o);
    unsetenv("MALLOC_PERTURB_");
    if (asan)
        setenv("ASAN_OPTIONS", old_asan.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(r.end_reason(), "script");
    return r.snap("title.png");
}

TEST(EmptyPictureFile, ShowsTheSameClearedPictureOnEveryRun) {
    screen_image a = title_with_empty_pictures("17");
    screen_image b = title_with_empty_pictures("34");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(a.pixels == b.pixels) << "the two runs show different pictures";
}

}  // namespace
