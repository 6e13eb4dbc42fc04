// quadrelle-db import of the formats people already keep questions in:
// Aiken, GIFT, the quiz-maker template's CSV export and the Open Trivia
// Database's JSON, each told by its content, each bad question named by its
// line and reason, and a set made of their questions alone.
#include <sys/wait.h>

#include <algorithm>

#include "content_util.h"

using namespace content_test;

namespace {

// Feeds question files of several foreign formats to qdb::import_text and compares the format
// found, the questions, the faults and the skipped items with exact expected texts. A table of
// fixture files drives one parameterised test; single tests then cover choosing the format,
// decoding HTML references, mapping categories and cutting long lists of skipped questions. The
// last tests run the built command-line tool through run in a scratch folder and look at its exit
// status, its output and the files it leaves. Messages are compared word for word, so a change of
// wording in the importer needs the same change here.
const std::string kSource = QUADREL_SOURCE_DIR;
const std::string kFixtures = kSource + "/tests/content/formats/";

// A fixture that cannot be read comes back as empty text, not as an error of its own.
std::string fixture(const std::string& name) { return read_text(kFixtures + name); }

using Lines = std::vector<std::string>;

// What a fixture gives: its format, the faults or the questions (each as
// "category|question|right|wrong1|wrong2|wrong3"), the questions skipped.
struct FormatCase {
    // Also given to import_text as the file's name, so it starts each expected fault and skipped
    // line.
    const char* file;
    const char* format;
    // Whole messages in the order they are reported. When there are any, the test does not look at
    // the questions.
    Lines errors;
    Lines questions;
    // Compared for good and bad files alike.
    Lines skipped;
};

// GoogleTest takes no '-' or '.' in the name of a parameterised test, so only letters and digits
// are kept: "aiken-good.txt" becomes "aikengoodtxt". Two files must not come out the same, as
// these names have to be unique.
std::string format_case_name(const testing::TestParamInfo<FormatCase>& info) {
    std::string n;
    for (const char* c = info.param.file; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
    return n;
}

// A question without a category starts with '|', as the category before it is empty.
std::string flat(const qdb::Question& q) {
    std::string s = q.category;
    for (const std::string& t : q.shown) s += "|" + t;
    return s;
}

// Has no state of its own; it only ties the table's cases to the test below.
class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ReadsEachQuestionOrNamesItsFault) {
    const FormatCase& c = GetParam();
    qdb::ImportResult r = qdb::import_text(fixture(c.file), c.file);
    EXPECT_EQ(r.format, c.format);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.skipped, c.skipped);
    // For a faulty file the faults are the whole result under test, so its kind and questions are
    // not checked.
    if (!c.errors.empty()) return;
    EXPECT_EQ(r.kind, qdb::ImportResult::Questions);
    Lines got;
    for (const qdb::Question& q : r.questions) {
        got.push_back(flat(q));
        // The foreign formats carry no spoken forms, so each imported text must be spoken as it is
        // shown.
        EXPECT_EQ(q.spoken, q.shown);
    }
    EXPECT_EQ(got, c.questions);
}

// The common end of the faults about the number of answers. It is a plain pointer, so the table
// wraps the text before it in std::string; two character pointers cannot be added.
const char* const kNeeds = "; the game needs one right and three wrong";

// Each case lists file, format, faults, questions and skipped items, in the order of FormatCase.
// Faults in text files carry a line number, those in JSON the number of the question. Letters
// outside ASCII are written as UTF-8 bytes: \xC3\xAE is U+00EE. A new fixture needs its file in
// the formats folder and a case here.
INSTANTIATE_TEST_SUITE_P(
    Import, Formats,
    testing::Values(
        FormatCase{"aiken-good.txt",
                   "Aiken",
                   {},
                   {"|Which planet is closest to the Sun?|Mercury|Venus|Mars|Earth",
                    "|How many legs has a spider?|Eight|Six|Ten|Twelve",
                    "|Which gas do green plants take in from the air to make their food?|Carbon "
                    "dioxide|Oxygen|Helium|Nitrogen"},
                   {}},
        FormatCase{
            "aiken-bad.txt",
            "Aiken",
            {std::string("aiken-bad.txt:1: the question has 1 right answer and 4 wrong answers") +
                 kNeeds,
             std::string("aiken-bad.txt:9: the question has 1 right answer and 2 wrong answers") +
                 kNeeds,
             "aiken-bad.txt:20: ANSWER: E names no choice of the question",
             "aiken-bad.txt:27: ANSWER: 'A, C' does not name one choice by its capital letter; "
             "the game needs one right answer",
             "aiken-bad.txt:32: 'this line is not a choice' is neither a choice ('A. text' or "
             "'A) text') nor the ANSWER: line",
             "aiken-bad.txt:37: answer: too long for the screen (58 characters; at most 39)",
             "aiken-bad.txt:44: wrong1: '\xC3\xAE' (U+00EE) is not in the game's font; write i",
             "aiken-bad.txt:51: the question has no ANSWER: line"},
            {},
            {}},
        FormatCase{"gift-good.txt",
                   "GIFT",
                   {},
                   {"SCIENCE|Which planet is closest to the Sun?|Mercury|Venus|Mars|Earth",
                    "SCIENCE|What does H2O stand for?|Water|Salt|Sugar|Sand",
                    "SCIENCE|The sum 2 plus 2 = ___ in ordinary arithmetic.|4|3|5|22",
                    "SCIENCE|Which bird lays the largest egg?|Ostrich|Hen|Robin|Owl",
                    "|Name the largest desert.|Antarctic|Gobi|Sahara|Kalahari"},
                   {"gift-good.txt:22: a true/false question, skipped",
                    "gift-good.txt:24: a short-answer question, skipped",
                    "gift-good.txt:26: a numerical question, skipped",
                    "gift-good.txt:28: a matching question, skipped",
                    "gift-good.txt:34: an essay question, skipped",
                    "gift-good.txt:36: a description (no answers in braces), skipped"}},
        FormatCase{
            "gift-bad.txt",
            "GIFT",
            {std::string("gift-bad.txt:1: the question has 2 right answers and 2 wrong answers") +
                 kNeeds,
             std::string("gift-bad.txt:3: the question has 1 right answer and 2 wrong answers") +
                 kNeeds,
             std::string("gift-bad.txt:5: the question has 2 right answers and 2 wrong answers") +
                 kNeeds,
             "gift-bad.txt:7: the title's \"::\" is not closed",
             "gift-bad.txt:9: text before the first answer in the braces (each answer starts "
             "with = or ~)",
             "gift-bad.txt:13: missing wrong answer: the wrong3 cell is empty",
             "gift-bad.txt:15: the answers' '{' is not closed with '}'"},
            {},
            {}},
        FormatCase{"quiz-maker.csv",
                   "quiz-maker template",
                   {},
                   {"|Which planet is closest to the Sun?|Mercury|Venus|Mars|Earth",
                    "|How many legs has a spider?|Eight|Six|Ten|Twelve",
                    "|Which gas do plants take in?|Carbon dioxide|Oxygen|Helium|Nitrogen"},
                   {}},
        FormatCase{"quiz-maker-bad.csv",
                   "quiz-maker template",
                   {std::string("quiz-maker-bad.csv:3: the question has 2 right answers and 2 "
                                "wrong answers") +
                        kNeeds,
                    std::string("quiz-maker-bad.csv:4: the question has 1 right answer and 1 "
                                "wrong answer") +
                        kNeeds,
                    "quiz-maker-bad.csv:5: the correct answer's cell is empty (give its "
                    "number, 1 to 4)",
                    "quiz-maker-bad.csv:6: the correct answer '5' is not an answer's number, 1 "
                    "to 4",
                    "quiz-maker-bad.csv:7: the correct answer is 4, but answer 4 is empty",
                    "quiz-maker-bad.csv:8: wrong1 and wrong3 are the same: 'Two'"},
                   {},
                   {}},
        FormatCase{
            "opentdb.json",
            "Open Trivia Database JSON",
            {},
            {"SCIENCE|What is the \"Red Planet\" better known as?|Mars|Venus|Jupiter|Mercury",
             "ART|Which of these is a play by William Shakespeare's hand?|The "
             "Tempest|Faust|Peer Gynt|Candida",
             "|How many days are there in a leap year?|366|365|364|360",
             "NATURE|Which animal is known as the \"king of the "
             "jungle\"?|Lion|Tiger|Elephant|Gorilla"},
            {"opentdb.json: question 2: a true/false question, skipped"}},
        FormatCase{"opentdb-bad.json",
                   "Open Trivia Database JSON",
                   {std::string("opentdb-bad.json: question 1: the question has 1 right answer "
                                "and 2 wrong answers") +
                        kNeeds,
                    "opentdb-bad.json: question 2: wrong2: '\xC3\x89' (U+00C9) is not in the "
                    "game's font; write E",
                    "opentdb-bad.json: question 3: no question text"},
                   {},
                   {}}),
    format_case_name);

TEST(Import, TheFormatIsToldByTheContentNotTheName) {
    // Each fixture under the name of another format's file.
    const std::pair<const char*, const char*> cases[] = {
        {"aiken-good.txt", "quiz.json"}, {"gift-good.txt", "quiz.csv"},
        {"quiz-maker.csv", "quiz.txt"},  {"opentdb.json", "quiz.csv"},
        {"aiken-good.txt", "questions"},
    };
    for (const auto& [name, as] : cases) {
        // The same text is read twice with only the name changed, so a difference between the
        // results can come only from the name.
        qdb::ImportResult here = qdb::import_text(fixture(name), as);
        qdb::ImportResult there = qdb::import_text(fixture(name), name);
        EXPECT_EQ(here.format, there.format) << name;
        // Checked apart from the format, because two readings that both failed could still agree
        // on format and count.
        EXPECT_EQ(here.errors, Lines{}) << name;
        EXPECT_EQ(here.questions.size(), there.questions.size()) << name;
    }
    // Our own sheets stay what they were, whatever their name.
    qdb::ImportResult r = qdb::import_text(
        "question,answer,wrong1,wrong2,wrong3\nWhich is red? {=a},Ruby,Jade,Pearl,Opal\n",
        "quiz.gift");
    EXPECT_EQ(r.errors, Lines{});
    EXPECT_EQ(r.format, "");
    // Ends the test when there is no question, since the next line reads the first one.
    ASSERT_EQ(r.questions.size(), 1u);
    EXPECT_EQ(r.questions[0].shown[0], "Which is red? {=a}");
    // A file of no format gets the sheet's message and one line naming the
    // other formats.
    r = qdb::import_text("just some words\n", "notes.txt");
    ASSERT_EQ(r.errors.size(), 2u);
    // rfind with position 0 tests only the start of the message, so the list of formats after it
    // can grow without a change here.
    EXPECT_EQ(r.errors[1].rfind("notes.txt: import also reads", 0), 0u) << r.errors[1];
}

TEST(Import, OpenTriviaDatabaseFilesThatGiveNoQuestions) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"response_code\": 0, \"results\": [\n{\"type\": ",
         "x.json:2: not valid JSON (the Open Trivia Database's files are JSON; save the "
         "response as it came)"},
        {"{\"response_code\": 1, \"results\": []}",
         "x.json: the Open Trivia Database gave no questions (response_code 1: the database had "
         "too few questions for the request)"},
        {"{\"questions\": []}",
         "x.json: JSON, but not the Open Trivia Database's (no response_code and results list)"},
        {"{\"response_code\": 0, \"results\": [7]}",
         "x.json: question 1: not a question (each of results is an object)"},
        {"{\"response_code\": 0, \"results\": []}",
         "x.json: no multiple-choice questions found in this Open Trivia Database JSON file"},
    };
    for (const auto& [text, error] : cases) {
        qdb::ImportResult r = qdb::import_text(text, "x.json");
        // Exactly one fault is expected for each text, with no second line about other formats.
        EXPECT_EQ(r.errors, Lines{error}) << text;
        EXPECT_TRUE(r.questions.empty());
    }
}

TEST(Import, HtmlCharacterReferencesAreDecoded) {
    // The bytes of "Über" are split into two literals because a hex escape takes in all the hex
    // digits that follow, and 'b' and 'e' are hex digits. The soft hyphen and the left-to-right
    // mark decode to nothing. D800 is a surrogate and 110000 lies past the last code point,
    // 10FFFF, so neither stands for a character and both stay as written.
    const std::pair<const char*, const char*> cases[] = {
        {"&quot;Hi&quot; &amp; &#039;bye&#39;", "\"Hi\" & 'bye'"},
        {"&lt;b&gt; &apos;", "<b> '"},
        {"caf&eacute; &Uuml;ber &szlig; &yuml;",
         "caf\xC3\xA9 \xC3\x9C"
         "ber \xC3\x9F \xC3\xBF"},
        {"&#x2019;&#X201C;&#8230;&rsquo;&hellip;",
         "\xE2\x80\x99\xE2\x80\x9C\xE2\x80\xA6\xE2\x80\x99\xE2\x80\xA6"},
        {"soft&shy;ware&lrm;", "software"},
        // What is not a known reference stays as it is.
        {"AT&T &bogus; & &; &#; &#0; &#xD800; &#99999999999; &#x110000;",
         "AT&T &bogus; & &; &#; &#0; &#xD800; &#99999999999; &#x110000;"},
        {"&amp;amp; &amp", "&amp; &amp"},
    };
    // One pass only: "&amp;amp;" gives "&amp;" and is not decoded again. A reference without its
    // semicolon, like the last "&amp", is left alone.
    for (const auto& [in, out] : cases) EXPECT_EQ(qdb::decode_html_entities(in), out) << in;
}

TEST(Import, EveryOpenTriviaDatabaseCategoryFindsOneOfTheGames) {
    // An empty string on the right means that no category of the game fits. A name not known to
    // the mapping, such as "Cooking", gives the same result as "General Knowledge".
    const std::pair<const char*, const char*> cases[] = {
        {"General Knowledge", ""},
        {"Entertainment: Books", "LITERATURE"},
        {"Entertainment: Film", "CINEMA"},
        {"Entertainment: Music", "MUSIC"},
        {"Entertainment: Musicals & Theatres", "ART"},
        {"Entertainment: Television", "TELEVISION"},
        {"Entertainment: Video Games", "LEISURE"},
        {"Entertainment: Board Games", "LEISURE"},
        {"Science & Nature", "SCIENCE"},
        {"Science: Computers", "SCIENCE"},
        {"Science: Mathematics", "SCIENCE"},
        {"Mythology", "MYTHOLOGY"},
        {"Sports", "SPORTS"},
        {"Geography", "GEOGRAPHY"},
        {"History", "HISTORY"},
        {"Politics", "HISTORY"},
        {"Art", "ART"},
        {"Celebrities", "TELEVISION"},
        {"Animals", "NATURE"},
        {"Vehicles", "LEISURE"},
        {"Entertainment: Comics", "LITERATURE"},
        {"Science: Gadgets", "SCIENCE"},
        {"Entertainment: Japanese Anime & Manga", "TELEVISION"},
        {"Entertainment: Cartoon & Animations", "TELEVISION"},
        {"Cooking", ""},
    };
    // The names are given whole, with the group before the colon, since the group alone does not
    // settle the result: Books and Film are both Entertainment but go to different categories.
    for (const auto& [theirs, ours] : cases) EXPECT_EQ(qdb::opentdb_category(theirs), ours);
}

TEST(Import, FiftySkippedQuestionsOfAFileAreListedAndTheRestCounted) {
    std::string gift;
    for (int n = 0; n < 60; ++n) gift += "Is this true? {T}\n\n";
    qdb::ImportResult r = qdb::import_text(gift, "tf.txt");
    ASSERT_EQ(r.skipped.size(), 60u);
    std::string lines = qdb::skipped_lines(r, "tf.txt");
    // Fifty listed questions and one line with the count of the rest make 51 lines.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 51) << lines;
    EXPECT_NE(lines.find("\ntf.txt:99: a true/false question, skipped\n"), std::string::npos);
    EXPECT_EQ(lines.find("tf.txt:101:"), std::string::npos);
    // 60 skipped less the 50 listed leaves 10.
    EXPECT_NE(lines.find("\ntf.txt: 10 more questions skipped\n"), std::string::npos) << lines;
}

// Runs the tool; its exit status, and what it printed.
int run(const std::string& args, std::string& out) {
    // The shell splits args, so a path with a space in it would need quotes. 2>&1 joins the error
    // output to the normal output, and the tests see both in one string.
    std::string cmd = std::string(QUADRELLE_DB_BIN) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    // Returns before out is cleared, so the caller's string keeps what it held.
    if (!p) return -1;
    out.clear();
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Called only after the output has been read to its end; closing earlier could cut off a tool
    // that is still writing.
    int status = pclose(p);
    // pclose gives a wait status, not the exit code. A tool that exits with 1 gives 1; one ended
    // by a signal gives -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Import, TheToolPrintsTheSkippedQuestionsAndTheLicence) {
    ScratchDir d;
    std::string out;
    ASSERT_EQ(run("import -o " + d.str() + " " + kFixtures + "opentdb.json", out), 0) << out;
    // The tool names the file by the path it was given, so the whole fixture path is expected.
    EXPECT_NE(out.find(kFixtures + "opentdb.json: question 2: a true/false question, skipped\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("opentdb.json: these questions are under CC BY-SA 4.0 (questions from the "
                       "Open Trivia Database, https://opentdb.com); keep the licence with the "
                       "set\n"),
              std::string::npos)
        << out;
    // The licence goes into the set as a '#' line, which readers of the sources treat as a
    // comment. The newline before it means it has a line to itself and is not the first.
    EXPECT_NE(read_text(d / "questions.txt")
                  .find("\n# Licence: CC BY-SA 4.0 (questions from the Open Trivia Database, "
                        "https://opentdb.com)\n"),
              std::string::npos);

    // A bad file: the skipped questions, the faults, nothing written.
    qdb::write_text(d / "bad.txt", "Is the Sun a star? {T}\n\nWhich? {=a =b ~c ~d}\n");
    // '/' binds tighter than '+', so d / "set " is a path with a space after it, and that space
    // parts the two arguments.
    EXPECT_EQ(run("import -o " + d / "set " + d / "bad.txt", out), 1);
    // The whole output is compared, which fixes the order: skipped questions, faults, then the
    // count. The skipped question is not a problem, so the count is 1.
    EXPECT_EQ(out,
              d / "bad.txt:1: a true/false question, skipped\n" +
                  d / "bad.txt:3: the question has 2 right answers and 2 wrong answers; the game "
                      "needs one right and three wrong\n1 problem found; nothing written\n");
    // With a fault in the file, not even the output folder may be made.
    EXPECT_FALSE(fs::exists(d / "set"));
}

TEST(Import, QuestionsAloneTakeTheStandardSetsPhrasesAndPictures) {
    // The teacher's steps: a copy of the standard set's sources, the
    // questions of a GIFT file over it, build, check.
    ScratchDir d;
    // Without options fs::copy takes the files directly in the folder and leaves out any
    // subfolders.
    fs::copy(kSource + "/data/pictures", d / "pictures");
    for (const char* f : {"pictures.txt", "phrases.txt", "questions.txt"})
        fs::copy_file(kSource + "/data/" + f, d / f);
    // Kept from before the import, to show below that importing questions leaves the phrases
    // alone.
    std::string phrases = read_text(d / "phrases.txt");
    std::string out;
    ASSERT_EQ(run("import -o " + d.str() + " " + kFixtures + "gift-good.txt", out), 0) << out;
    // Both other sources are already in the folder, so the note about missing ones, tested at the
    // end, must not appear.
    EXPECT_EQ(out.find("note:"), std::string::npos) << out;
    EXPECT_EQ(read_text(d / "phrases.txt"), phrases);
    // Source and output are the same folder, so the databases land next to the texts they come
    // from.
    ASSERT_EQ(run("build " + d.str() + " " + d.str(), out), 0) << out;
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
    EXPECT_EQ(qdb::check_dir(d.str()), Lines{});
    auto records = qdb::decode_questions(*qdb::read_file(d / "ques.db"), nullptr);
    // Ends the test on a wrong count, as records 4 and 5 are read next.
    ASSERT_EQ(records.size(), std::size_t(qdb::kQuestionCount));
    // The fixture has five questions but the set has kQuestionCount records, so the questions are
    // used again in order: record 4 is the fifth question and record 5 is the first once more.
    EXPECT_EQ(records[4][0], "Name the largest desert.");
    EXPECT_EQ(records[5][0], "Which planet is closest to the Sun?");
    // Phrases and pictures were copied unchanged, so their databases must equal the committed ones
    // byte for byte.
    EXPECT_EQ(*qdb::read_file(d / "fillin.db"), *qdb::read_file(kSource + "/data/fillin.db"));
    EXPECT_EQ(*qdb::read_file(d / "picture.db"), *qdb::read_file(kSource + "/data/picture.db"));

    // Into a new folder: the questions, and a note saying what else build
    // needs there and where it comes from.
    ASSERT_EQ(run("import -o " + d / "new " + kFixtures + "aiken-good.txt", out), 0) << out;
    EXPECT_TRUE(fs::exists(d / "new/questions.txt"));
    EXPECT_NE(out.find("\nnote: " +
                       d / "new has no phrases.txt and pictures.txt, which build "
                           "needs too: start the folder from the standard set (quadrelle-db dump "
                           "/usr/share/games/quadrelle " +
                       d / "new, or a copy of the game's data folder) and import into it "
                           "again\n"),
              std::string::npos)
        << out;
}

}  // namespace
