// Data files that cannot be used: the file error screen, Enter to try again
// (the player has put the right disk in meanwhile), any other key to leave.
#include <string>
#include <vector>

#include "quiz/fillin_db.h"
#include "quiz/picture_db.h"
#include "quiz/question_db.h"
#include "quiz/quiz_run.h"

namespace {

// The player "puts the right disk in" five seconds into the wait: a timer
// tick handler writes the full fixture set then.
std::string fix_dir;
// The tick handler takes no arguments, so the directory and this flag are shared with it through
// namespace variables. The flag must be cleared before each run or the handler does nothing.
bool fixed;
void fix_files_later() {
    // The files are written once, at the first tick from 5000 on; until then the load has to fail.
    if (fixed || headless_now() < 5000) return;
    write_fixtures(fix_dir);
    fixed = true;
}

class FileErrorRun : public QuizRun {};

// One unusable file: spoil damages the whole set in the given directory, and load is the call that
// must then bring up the error screen.
struct Case {
    const char *name;
    std::function<void(const std::string &dir)> spoil;
    std::function<void()> load;
    std::string message;  // as drawn at y = 285
    bool speech = false;
};

// A file that is missing, empty or without a usable entry leads to the same message, so the cases
// differ mainly in the damage and in the loader that meets it.
std::vector<Case> cases() {
    return {
        {"ques.db missing", [](const std::string &d) { std::filesystem::remove(d + "/ques.db"); },
         load_questions, "236,285:Can't open \"QUES.DB\"."},
        {"ques.db without a complete record",
         [](const std::string &d) {
             // The text ends inside the second answer, so there is not one whole record to draw.
             write_file(d + "/ques.db", {'Q', '?', 0, 'A', 0, 'B'});
         },
         load_questions, "236,285:Can't open \"QUES.DB\"."},
        {"quesph.db empty, with the synthesizer",
         [](const std::string &d) { write_file(d + "/quesph.db", bytes{}); }, load_questions,
         "228,285:Can't open \"QUESPH.DB\".", true},
        {"picture.ndx empty", [](const std::string &d) { write_file(d + "/picture.ndx", bytes{}); },
         [] { load_picture(0); }, "224,285:Can't open \"PICTURE.NDX\"."},
        {"picture.ndx with only the title entry, for a board",
         [](const std::string &d) {
             // The sole entry is reserved for the title, which leaves a board load nothing to
             // choose.
             write_file(d + "/picture.ndx", picture_index_entry('0', '0', "title", 40));
         },
         [] { load_picture(1); }, "224,285:Can't open \"PICTURE.NDX\"."},
        {"picture.db missing",
         [](const std::string &d) { std::filesystem::remove(d + "/picture.db"); },
         [] { load_picture(1); }, "220,285:Can't open \"PICTURE.DB\"."},
        {"fillin.db without a letter",
         [](const std::string &d) {
             write_file(d + "/fillin.db",
                        concat({fillin_entry('0', '0', "123"), fillin_entry('1', '1', " ")}));
         },
         load_fillin, "228,285:Can't open \"FILLIN.DB\"."},
    };
}

TEST_F(FileErrorRun, EnterTriesAgainOnceTheFileIsBack) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        fix_dir = dir_.string();
        fixed = false;
        // The wait of 10000 outlasts the repair at 5000, so Enter is pressed with good files in
        // place. An empty reason means that the load returned normally.
        std::string reason = run(
            "wait 10000\nEnter\n", 1,
            [&] {
                c.spoil(dir_.string());
                speech_present = c.speech ? 1 : 0;
                plat_set_tick_handler(fix_files_later);
            },
            c.load, c.speech);
        EXPECT_EQ(reason, "") << "the load did not come back";
        // This rules out a load that came back without having waited on the screen.
        EXPECT_TRUE(fixed);
        // Exactly three lines mean that the screen appeared once; a second failure would add three
        // more.
        EXPECT_EQ(drawn(12), (std::vector<std::string>{c.message, "236,309:Check disk and drive.",
                                                       "112,333:Press <ENTER> to continue or any "
                                                       "other key to exit."}));
        EXPECT_EQ(text_event(c.message.substr(c.message.find(':') + 1), 9).num("y"), 285);
        // The next case damages one file and relies on the others being whole.
        write_fixtures(dir_.string());
    }
}

// No repair is scheduled here. Enter must therefore lead to the same screen again, and Esc then
// ends the program.
TEST_F(FileErrorRun, AnyOtherKeyLeaves) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        fix_dir = dir_.string();
        std::string reason = run(
            "Enter\nEsc\n", 1,
            [&] {
                c.spoil(dir_.string());
                speech_present = c.speech ? 1 : 0;
            },
            c.load, c.speech);
        EXPECT_EQ(reason, "exit");
        // Shown, tried again on Enter with the file still bad, shown again.
        std::vector<std::string> red = drawn(12);
        // Two screens of three lines each. The count is asserted first because entry 3, the
        // message of the second screen, is read below.
        ASSERT_EQ(red.size(), 6u);
        EXPECT_EQ(red[0], c.message);
        EXPECT_EQ(red[3], c.message);
        std::string out;
        for (const auto &e : trace_)
            if (e.ev == "stdout") out += e.str("s");
        EXPECT_EQ(out, "Aborting...\n");
        write_fixtures(dir_.string());
    }
}

}  // namespace
