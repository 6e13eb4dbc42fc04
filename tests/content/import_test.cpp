// quadrelle-db import: CSV records as a spreadsheet writes them, every bad
// row named by its line and reason, the rows filled up to the game's counts,
// and the example class quiz turned into a set the game plays.
#include <sys/wait.h>

#include <algorithm>
#include <random>
#include <set>

#include "content_util.h"
#include "support/headless_run.h"

using namespace content_test;

namespace {

// Root of the source tree as the build passes it in. The class quiz test at the end reads its
// pictures and example spreadsheets from below it.
const std::string kSource = QUADREL_SOURCE_DIR;

// One input text with the records expected of it. The line kept with a record is the one it starts
// on, counted from 1, which matters once a quoted cell runs over several lines.
struct CsvCase {
    const char* name;
    std::string text;
    std::vector<qdb::CsvRow> rows;
};

// GoogleTest accepts letters, digits and underscores in these names and needs them unique within
// the suite, so each case's name has to be a plain word of its own.
std::string csv_case_name(const testing::TestParamInfo<CsvCase>& info) { return info.param.name; }

class Csv : public testing::TestWithParam<CsvCase> {};

TEST_P(Csv, SplitsRecordsAndNumbersTheirLines) {
    std::vector<std::string> errors;
    std::vector<qdb::CsvRow> rows = qdb::parse_csv(GetParam().text, "x.csv", errors);
    EXPECT_EQ(errors, std::vector<std::string>{});
    // Fatal on purpose: the loop below indexes both lists by the same i, so a differing count has
    // to end the test here.
    ASSERT_EQ(rows.size(), GetParam().rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].line, GetParam().rows[i].line) << "record " << i;
        EXPECT_EQ(rows[i].fields, GetParam().rows[i].fields) << "record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Import, Csv,
    testing::Values(
        CsvCase{"Plain", "a,b\nc,d\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        CsvCase{"NoFinalLineEnd", "a,b\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        CsvCase{"CrLfAndByteOrderMark",
                "\xEF\xBB\xBF"
                "a,b\r\nc,d\r\n",
                {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        CsvCase{"EmptyCells", ",x,\n", {{1, {"", "x", ""}}}},
        CsvCase{"QuotedCommaAndDoubledQuote",
                "\"a, b\",\"say \"\"hi\"\"\",\"\"\n",
                {{1, {"a, b", "say \"hi\"", ""}}}},
        CsvCase{"LineBreaksInsideQuotesMoveTheLineNumbers",
                "\"one\ntwo\",x\r\n\"three\r\n\r\nfour\",y\nlast,z\n",
                {{1, {"one\ntwo", "x"}}, {3, {"three\r\n\r\nfour", "y"}}, {6, {"last", "z"}}}},
        CsvCase{"QuoteInsideAnUnquotedCellIsKept", "5\" disk,x\n", {{1, {"5\" disk", "x"}}}},
        CsvCase{
            "BlankLineIsARecordOfOneEmptyCell", "a\n\nb\n", {{1, {"a"}}, {2, {""}}, {3, {"b"}}}}),
    csv_case_name);

TEST(Import, CsvSyntaxFaultsNameTheirLine) {
    std::vector<std::string> errors;
    qdb::parse_csv("a,b\nc,\"open\nstill open", "x.csv", errors);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "x.csv:2: a quoted cell is not closed before the end of the file"});
    errors.clear();
    // Text after a closing quote doesn't stop the reader: the faulty record still counts as one of
    // the three, and the next record keeps its right number, 3. One run can then report faults
    // further down as well.
    auto rows = qdb::parse_csv("a,b\n\"q\"x,y\nc,d\n", "x.csv", errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("x.csv:2: text after the closing quote", 0), 0u) << errors[0];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].line, 3);
}

const std::string kHeader = "category,question,answer,wrong1,wrong2,wrong3,say_question\n";

std::string sheet(const std::string& rows) { return kHeader + rows; }

TEST(Import, AGoodQuestionRowBecomesARecord) {
    // Typographic quotes, dashes and ellipses become plain; line breaks and
    // runs of spaces inside a cell become one space; the category any case.
    qdb::ImportResult r = qdb::import_csv(
        sheet("science,\"What is \xE2\x80\x9CH2O\xE2\x80\x9D\xE2\x80\xA6\n  in  short?\",Water,"
              "Salt \xE2\x80\x93 rock,Air,Sand,What is H. two O. in short?\n"
              ",  Who\xE2\x80\x99s there? ,Me,You,Them,Us,\n"),
        "quiz.csv");
    EXPECT_EQ(r.errors, std::vector<std::string>{});
    ASSERT_EQ(r.kind, qdb::ImportResult::Questions);
    ASSERT_EQ(r.questions.size(), 2u);
    // The texts of a question are indexed 0 for the question, 1 for the answer and 2 to 4 for the
    // wrong answers. The say_question cell replaces the spoken form at index 0 alone; with no
    // spoken column for the answer, its spoken form is the shown text.
    const qdb::Question& q = r.questions[0];
    EXPECT_EQ(q.category, "SCIENCE");
    EXPECT_EQ(q.shown[0], "What is \"H2O\"... in short?");
    EXPECT_EQ(q.spoken[0], "What is H. two O. in short?");
    EXPECT_EQ(q.shown[2], "Salt - rock");
    EXPECT_EQ(q.spoken[1], "Water");
    EXPECT_EQ(q.line, 2);
    // A question may leave its category empty. A phrase may not: the PhraseRows case below expects
    // an error for the same empty cell.
    EXPECT_EQ(r.questions[1].category, "");
    EXPECT_EQ(r.questions[1].shown[0], "Who's there?");
    EXPECT_EQ(r.questions[1].line, 4);
}

TEST(Import, ATopicColumnIsTakenInLowerCaseAndChecked) {
    // The topic is for the set's maintainers: optional, made lower case, and
    // held to the source's rule; the data files never see it.
    qdb::ImportResult r = qdb::import_csv(
        "question,answer,wrong1,wrong2,wrong3,Topic\n"
        "Q1?,A,B,C,D,Greek  Myth\nQ2?,A,B,C,D,\nQ3?,A,B,C,D,myths!\n",
        "quiz.csv");
    // Only the third row is at fault, for the exclamation mark in its topic. It is left out of the
    // questions while the two good rows stay, which is why one error and two questions are
    // expected together.
    ASSERT_EQ(r.errors.size(), 1u) << testing::PrintToString(r.errors);
    EXPECT_EQ(r.errors[0].rfind("quiz.csv:4: topic: the topic may hold only", 0), 0u)
        << r.errors[0];
    ASSERT_EQ(r.questions.size(), 2u);
    EXPECT_EQ(r.questions[0].topic, "greek myth");
    EXPECT_EQ(r.questions[1].topic, "");
    // Writes the questions as source text and reads them back, so the writer and the parser have
    // to agree on the topic line and on its place just before the Q line.
    std::string text = qdb::write_questions(r.questions);
    EXPECT_NE(text.find("topic: greek myth\nQ: Q1?\n"), std::string::npos) << text;
    EXPECT_EQ(qdb::parse_questions(text, "questions.txt")[0].topic, "greek myth");
}

// A sheet with the messages it must give. Adding a case means listing all of its messages in the
// order they are reported, since the test compares both the number and the position.
struct BadCase {
    const char* name;
    std::string csv;
    std::vector<std::string> errors;  // each the start of one message, in order
};

std::string bad_case_name(const testing::TestParamInfo<BadCase>& info) { return info.param.name; }

class BadSheet : public testing::TestWithParam<BadCase> {};

TEST_P(BadSheet, EveryBadRowIsReportedWithItsLineAndWhy) {
    qdb::ImportResult r = qdb::import_csv(GetParam().csv, "quiz.csv");
    ASSERT_EQ(r.errors.size(), GetParam().errors.size()) << testing::PrintToString(r.errors);
    // A match at position 0 compares just the start of a message, so its tail, such as a list of
    // permitted names, can change without touching these cases. The equal count checked above
    // keeps the indexing in range.
    for (std::size_t i = 0; i < r.errors.size(); ++i)
        EXPECT_EQ(r.errors[i].rfind(GetParam().errors[i], 0), 0u)
            << r.errors[i] << "\n  should start with\n"
            << GetParam().errors[i];
}

// Each text goes just past its limit. As say_question the 77 letters are one more than the 76
// allowed, and with a question mark added they make the 78 reported for the question cell. The 40
// letters of the answer are one more than 39.
const std::string kLongQuestion(77, 'Q');
const std::string kLongAnswer(40, 'a');

INSTANTIATE_TEST_SUITE_P(
    Import, BadSheet,
    testing::Values(
        BadCase{"TooLongForTheScreen",
                sheet("," + kLongQuestion + "?,A,B,C,D,\n,Q?,A," + kLongAnswer +
                      ",C,D,\n,Q?,A,B,C,D," + kLongQuestion + "\n"),
                {"quiz.csv:2: question: too long for the screen (78 characters; at most 76)",
                 "quiz.csv:3: wrong1: too long for the screen (40 characters; at most 39)",
                 "quiz.csv:4: say_question: too long for the screen (77 characters; at most "
                 "76)"}},
        BadCase{"MissingWrongAnswers",
                sheet(",Q?,A,B,,D,\n,Q?,A,B,C\n,,A,B,C,D,\n"),
                {"quiz.csv:2: missing wrong answer: the wrong2 cell is empty",
                 "quiz.csv:3: missing wrong answer: the wrong3 cell is empty",
                 "quiz.csv:4: the question cell is empty"}},
        BadCase{"CharactersTheFontLacks",
                sheet(",Caf\xC3\xA9?,A,B,C,D,\n,Q?,\xE2\x82\xAC"
                      "5,B,C,D,\n,Q?,A,B\xFF,C,D,\n"
                      ",Q?,A,B,C,D\x01,\n"),
                {"quiz.csv:2: question: '\xC3\xA9' (U+00E9) is not in the game's font; write e",
                 "quiz.csv:3: answer: '\xE2\x82\xAC' (U+20AC) is not in the game's font",
                 "quiz.csv:4: wrong1: bytes that are not UTF-8",
                 "quiz.csv:5: wrong3: control character 0x01"}},
        BadCase{"UnknownCategoryAndRepeatedAnswers",
                sheet("maths,Q?,A,B,C,D,\n,Q?,A,b,C,a,\n"),
                {"quiz.csv:2: category: unknown category 'maths'",
                 "quiz.csv:3: answer and wrong3 are the same"}},
        BadCase{"CellsUnderNoNamedColumn",
                "question,answer,,wrong1,wrong2,wrong3\nQ?,A,,B,C,D,,\nQ?,A,x,B,C,D\n"
                "Q?,A,,B,C,D,extra\n",
                {"quiz.csv:3: cell 3 is under no named column (the header names 6 cells)",
                 "quiz.csv:4: cell 7 is under no named column (the header names 6 cells)"}},
        BadCase{"HeaderWithUnknownAndMissingColumns",
                "question,answer,wrong 1,wrong_2,notes\n",
                {"quiz.csv:1: unknown column 'notes'", "quiz.csv:1: no wrong3 column"}},
        BadCase{"HeaderOfNeitherKind",
                "name,score\n",
                {"quiz.csv:1: the header names neither a question nor a phrase column"}},
        BadCase{"HeaderOnly", kHeader, {"quiz.csv: no question rows below the header"}},
        BadCase{"Empty", "", {"quiz.csv: the file is empty"}},
        BadCase{"TooManyRows",
                kHeader + std::string(10000, '\n'),
                {"quiz.csv:10001: more than 10000 rows; a sheet holds at most 485 questions or "
                 "100 phrases"}},
        BadCase{"PhraseRows",
                "Category,Type,Phrase\nSCIENCE,TERM,Rome wasn't built\nNATURE,BIRD,owl\n"
                "ART,TITLE,a phrase that is too long for the board\n,TERM,x\n",
                {"quiz.csv:2: phrase: ''' cannot be typed in the puzzle",
                 "quiz.csv:3: type: unknown answer type 'BIRD'",
                 "quiz.csv:4: phrase: too long for the puzzle (39 characters; at most 30)",
                 "quiz.csv:5: the category cell is empty"}}),
    bad_case_name);

TEST(Import, MessagesQuoteAShortPieceOfACell) {
    // At most 40 characters of a cell, "..." when there is more; UTF-8 as it
    // is, other bytes and control characters as \xNN.
    const std::string huge(1 << 20, 'n');
    // The loop stops at exactly 100000 characters, as the word has five. The 40 characters quoted
    // from it are the word eight times over.
    std::string maths;
    while (maths.size() < 100000) maths += "maths";
    const std::string columns = "question,answer,wrong1,wrong2,wrong3";
    struct Case {
        const char* name;
        std::string csv;
        std::string message;  // the start of the first message
    };
    // The doubled backslashes in the expected messages are the escapes as the user sees them,
    // while the single ones in the input are real bytes. The final \xC3 would begin a two-byte
    // character but has nothing after it, so it is written out as a byte too.
    const Case cases[] = {
        {"a huge header cell", columns + "," + huge + "\n",
         "q.csv:1: unknown column '" + std::string(40, 'n') + "...' (the columns are:"},
        {"bytes that are not UTF-8", columns + ",no\xFFtes\x01\xC3\n",
         "q.csv:1: column 'no\\xFFtes\\x01\\xC3': bytes that are not UTF-8"},
        {"a control character", columns + ",no\ttes\n",
         "q.csv:1: unknown column 'no\\x09tes' (the columns are:"},
        {"UTF-8 kept", columns + ",\xE2\x80\x9Cnotes\xE2\x80\x9D\n",
         "q.csv:1: unknown column '\xE2\x80\x9Cnotes\xE2\x80\x9D' (the columns are:"},
        {"a huge category", columns + ",category\nQ?,A,B,C,D," + maths + "\n",
         "q.csv:2: category: unknown category '" + maths.substr(0, 40) + "...'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qdb::ImportResult r = qdb::import_csv(c.csv, "q.csv");
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0].substr(0, c.message.size()), c.message);
        // Checks all messages and not just the first, because a cell of a megabyte could otherwise
        // reach the terminal through a later one.
        for (const std::string& e : r.errors) EXPECT_LT(e.size(), 300u) << e.substr(0, 300);
    }
}

TEST(Import, PhrasesAreLowerCasedWithSingleSpaces) {
    qdb::ImportResult r =
        qdb::import_csv("phrase,category,type\r\n  The  Golden Rule ,religion,Phrase\r\n", "p.csv");
    EXPECT_EQ(r.errors, std::vector<std::string>{});
    ASSERT_EQ(r.phrases.size(), 1u);
    EXPECT_EQ(r.phrases[0].text, "the golden rule");
    // Going through the index and back to the name compares the category itself, so the test
    // doesn't depend on the letter case in which the import stores it.
    EXPECT_EQ(qdb::category_name(qdb::category_index(r.phrases[0].category)),
              std::string("RELIGION"));
    EXPECT_EQ(qdb::type_name(qdb::type_index(r.phrases[0].type)), std::string("PHRASE"));
}

TEST(Import, RowsAreRepeatedUpToTheGamesCountAndNoMore) {
    // Three rows fill the 485 records in order.
    std::string rows;
    for (int n = 0; n < 3; ++n) rows += ",Question " + std::to_string(n) + "?,A,B,C,D,\n";
    qdb::ImportResult r = qdb::import_csv(sheet(rows), "q.csv");
    ASSERT_EQ(r.errors, std::vector<std::string>{});
    // The import result still holds three questions; the repeating happens when it is turned into
    // source text. Parsing that text shows what a later build would read.
    auto all = qdb::parse_questions(qdb::imported_source(r, "q.csv"), "questions.txt");
    ASSERT_EQ(all.size(), static_cast<std::size_t>(qdb::kQuestionCount));
    EXPECT_EQ(all[0].shown[0], "Question 0?");
    EXPECT_EQ(all[484].shown[0], "Question 1?");  // 484 = 3 * 161 + 1

    // 487 rows (with a blank one, which is skipped) are two too many.
    rows.clear();
    for (int n = 0; n < 487; ++n) {
        rows += ",Question " + std::to_string(n) + "?,A,B,C,D,\n";
        if (n == 10) rows += ",,,,,,\n";
    }
    r = qdb::import_csv(sheet(rows), "q.csv");
    EXPECT_EQ(r.errors,
              std::vector<std::string>{"q.csv:488: question 486 and the 1 after it are too many: "
                                       "the game reads exactly 485"});
}

TEST(Import, GarbageGetsMessagesNotACrash) {
    // Random runs of the characters that matter to the reader, after a
    // valid header: every fault is a message naming a line of the file.
    const std::string alphabet = ",\"\r\n a\xC3\xA9\xE2\x80\x99\xFF\x01";
    // A fixed seed gives the same 300 texts on each run, so a failure can be repeated. The
    // remainder is used because the output of this generator is laid down by the standard, while
    // that of the library's distributions is not.
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; ++round) {
        std::string text = round % 2 ? kHeader : "category,type,phrase\n";
        std::size_t length = random() % 200;
        // Picks single bytes, so the multi-byte characters in the alphabet are mostly torn apart
        // and give broken UTF-8 along with stray quotes and line ends.
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        qdb::ImportResult r = qdb::import_csv(text, "g.csv");
        for (const std::string& e : r.errors) EXPECT_EQ(e.rfind("g.csv:", 0), 0u) << e;
        // A text without faults must at least have been recognised as questions or phrases, since
        // the header above it is valid.
        if (r.errors.empty()) {
            EXPECT_NE(r.kind, qdb::ImportResult::Unknown);
        }
    }
}

// Runs the tool; its exit status, and what it printed when out is given.
int run(const std::string& args, std::string* out = nullptr) {
    // Standard error joins standard output, so the tests see messages and results as one text. The
    // shell splits the arguments at spaces, so a caller can pass several in one string.
    std::string cmd = std::string(QUADRELLE_DB_BIN) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The pipe is read to its end before this wait. With output left unread, the tool could block
    // on a full pipe and never exit.
    int status = pclose(p);
    if (out) *out = text;
    // The value of pclose is a wait status, not an exit code, and has to be unpacked. An abnormal
    // end gives -1, which can't be mistaken for the 0, 1 and 2 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Import, ABadRowAnywhereWritesNothing) {
    ScratchDir d;
    qdb::write_text(d / "good.csv", "category,type,phrase\nART,TERM,still life\n");
    qdb::write_text(d / "bad.csv", sheet(",Q?,A,B,C,D,\n,Q?,A,B,,D,\n"));
    std::string out;
    // The good phrase sheet comes first, so a tool that wrote each file as soon as it was read
    // would leave a phrases.txt behind. The checks below on both output files rule that out.
    EXPECT_EQ(run("import --output=" + d / "set" + " " + d / "good.csv " + d / "bad.csv", &out), 1);
    EXPECT_NE(out.find("bad.csv:3: missing wrong answer"), std::string::npos) << out;
    EXPECT_NE(out.find("1 problem found; nothing written"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(d / "set/phrases.txt"));
    EXPECT_FALSE(fs::exists(d / "set/questions.txt"));

    // Two files of one kind.
    EXPECT_EQ(run("import -o " + d / "set" + " " + d / "good.csv " + d / "good.csv", &out), 1);
    EXPECT_NE(out.find("import one file of each kind"), std::string::npos) << out;

    // Option faults: one line each, status 2.
    for (const char* args : {"import", "import --frobnicate x.csv", "import x.csv -o"}) {
        EXPECT_EQ(run(args, &out), 2) << args;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << args << ": " << out;
        EXPECT_EQ(out.rfind("quadrelle-db: import: ", 0), 0u) << out;
    }
}

TEST(Import, ListsFiftyBadRowsOfAFileAndCountsTheRest) {
    ScratchDir d;
    std::string rows;
    for (int n = 0; n < 120; ++n) rows += ",Q" + std::to_string(n) + "?,A,B,,D,\n";
    qdb::write_text(d / "q.csv", sheet(rows));
    std::string out;
    EXPECT_EQ(run("import -o " + d / "set " + d / "q.csv", &out), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 52) << out;
    EXPECT_NE(out.find(d / "q.csv:51: missing wrong answer"), std::string::npos) << out;
    EXPECT_EQ(out.find(d / "q.csv:52:"), std::string::npos) << out;
    // The leading line break ties the text to the start of a line, so it can't match inside a
    // longer message.
    EXPECT_NE(out.find("\n" + d / "q.csv: 70 more problems not listed\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("\n120 problems found; nothing written\n"), std::string::npos) << out;
}

// What the screen shows: every text drawn and not yet erased (drawn again in
// colour 9, the background).
class ScreenTexts {
  public:
    void apply(const trace_event& e) {
        if (e.ev != "text") return;
        std::string s = e.str("s");
        // Colour is left out of the comparison, since an erasing event has the same place and text
        // as the drawing one and differs in colour.
        auto same = [&](const trace_event& t) {
            return t.num("x") == e.num("x") && t.num("y") == e.num("y") && t.str("s") == s;
        };
        // Removing the match first also covers a text drawn twice in the same place: it is held
        // once, and a single erasure takes it away.
        on_.erase(std::remove_if(on_.begin(), on_.end(), same), on_.end());
        if (e.num("c") != 9) on_.push_back(e);
    }
    bool has(const std::string& s) const {
        // Compares whole texts, so a prompt is found only when it was drawn in one piece and with
        // exactly this wording.
        return std::any_of(on_.begin(), on_.end(),
                           [&](const trace_event& t) { return t.str("s") == s; });
    }
    const std::vector<trace_event>& all() const { return on_; }

  private:
    std::vector<trace_event> on_;
};

TEST(Import, TheExampleClassQuizBecomesAPlayableSet) {
    // The teacher's steps from data/README.md: copy the pictures, import the
    // two spreadsheets over the copy, build, check.
    ScratchDir d;
    // The pictures have to be in place before the build, because the import supplies just the
    // questions and phrases.
    fs::copy(kSource + "/data/pictures", d / "pictures");
    fs::copy_file(kSource + "/data/pictures.txt", d / "pictures.txt");
    std::string quiz = kSource + "/data/examples/class-quiz/";
    std::string out;
    ASSERT_EQ(
        run("import -o " + d.str() + " " + quiz + "questions.csv " + quiz + "phrases.csv", &out), 0)
        << out;
    ASSERT_EQ(run("build " + d.str() + " " + d.str(), &out), 0) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    EXPECT_EQ(qdb::check_dir(d.str()), std::vector<std::string>{});

    // The built set repeats its rows up to 485 records. Collecting them in a set drops the repeats
    // and leaves the 13 different questions of the example.
    std::set<std::string> questions;
    for (const auto& q : qdb::parse_questions(read_text(d / "questions.txt"), "questions.txt"))
        questions.insert(q.shown[0]);
    EXPECT_EQ(questions.size(), 13u);

    // The game deals a board from the set and asks one of the quiz's
    // questions.
    headless_options o;
    o.seed = 3;
    for (const char* f : {"ques.db", "quesph.db", "picture.ndx", "picture.db", "fillin.db"})
        o.copy.push_back(d / f);
    std::string form = "1 25Ann";  // one round of up to 25 squares for Ann
    // The form is padded with spaces to 44 characters; the text above fills the first 7.
    form.resize(44, ' ');
    o.files["playcfg.dat"] = form;
    headless_session s(o);
    ScreenTexts texts;
    std::string asked;
    bool title_cut = false;
    // Three ways out: a question was asked, the game ended, or 300 steps went by. The last keeps a
    // game that never asks from holding up the test.
    for (int step = 0; step < 300 && s.running() && asked.empty(); ++step) {
        for (const auto& e : s.until_idle()) {
            texts.apply(e);
            // The question is looked for among the events and not in the texts on screen, because
            // it could be drawn and erased again before the game is idle.
            if (e.ev == "text" && questions.count(e.str("s"))) asked = e.str("s");
        }
        if (!s.running() || !asked.empty()) break;
        // When no known prompt is on screen the session is given time to go on. A key sent then
        // could answer a prompt that has yet to appear.
        std::string line = "wait 100";
        // The first input is one x to end the title, sent once whatever the screen shows. From
        // then on the answer depends on the prompt found.
        if (!title_cut) {
            line = "x";
            title_cut = true;
        } else if (texts.has("Are you finished (Y/N)?")) {
            line = "y";
        } else if (texts.has("Press <ENTER> when finished.")) {
            line = "Enter";
        } else if (texts.has("Press any key to continue.")) {
            line = "Space";
        } else if (texts.has("Do you want to solve the FILL-IN puzzle (Y/N)?") ||
                   texts.has("Do you want to solve the PICTURE puzzle (Y/N)?") ||
                   texts.has("Do you want to use your free card (Y/N)?")) {
            // Declining the puzzles and the free card keeps the game moving towards a question.
            line = "n";
        }
        s.send(line);
    }
    // The session is finished before the checks, so the failure message can include what the game
    // wrote to its error output.
    headless_result r = s.finish();
    EXPECT_FALSE(asked.empty()) << "no question of the quiz was asked: " << r.err;
    EXPECT_FALSE(r.timed_out);
}

}  // namespace
