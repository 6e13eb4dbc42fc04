// The committed content: a fresh build gives the committed bytes, check
// passes, dump gives back the sources, and the content rules a program can
// judge hold (lengths, characters, distinctness, counts, colours, sizes).
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "content_data.h"

using namespace content_test;

namespace {

// Lines that are neither comments nor blank.
std::vector<std::string> content_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts as a line.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t first = line.find_first_not_of(" \t");
        // Only a '#' that is the first non-blank character makes a comment; a later one is
        // content. The line is kept with its own spacing, so a comparison also sees a change of
        // indent or columns.
        if (first != std::string::npos && line[first] != '#') out.push_back(line);
        start = end + 1;
    }
    return out;
}

// Question records with blank-line runs made single and comments dropped.
std::string normalised_questions(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // Set by a blank line and written out only before the next content line. That makes a run of
    // blanks one, and drops blanks at the end of the text.
    bool gap = false;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) {
            // Blanks before the first record leave no gap, as nothing has been written yet.
            gap = !out.empty();
            continue;
        }
        // A comment leaves gap as it was, so "a", blank, "# x", blank, "b" comes out as "a", one
        // blank, "b".
        if (line[first] == '#') continue;
        if (gap) out += "\n";
        gap = false;
        out += line + "\n";
    }
    return out;
}

// True for 1 to 30 characters of a-z and single spaces, with no space at either end. Capitals,
// digits, hyphens and apostrophes all fail it.
bool plain_phrase(const std::string& s) {
    if (s.empty() || s.size() > 30 || s.front() == ' ' || s.back() == ' ') return false;
    if (s.find("  ") != std::string::npos) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); });
}

// The order of the list matters to the callers: the first entry is taken as the title picture, and
// an entry's index is the number in its file name.
std::vector<qdb::Puzzle> pictures() {
    return qdb::parse_pictures(read_text(data_path("pictures.txt")), "pictures.txt");
}

// The colours (EGA numbers) of square n's cell of a picture.
std::set<int> square_colours(const qdb::Picture& p, int n) {
    std::set<int> out;
    // Squares are numbered from 1, ten to a row, each 40 pixels wide and 18 high. Square 33 gives
    // 32 % 10 * 40 = 80 and 32 / 10 * 18 = 54, so its cell starts at x 80, y 54.
    int x0 = (n - 1) % 10 * 40, y0 = (n - 1) / 10 * 18;
    for (int y = y0; y < y0 + 18; ++y)
        for (int x = x0; x < x0 + 40; ++x) out.insert(p.palette[p.pixels[y * 400 + x]]);
    return out;
}

}  // namespace

TEST(Content, AFreshBuildGivesTheCommittedBytes) {
    ScratchDir out;
    std::string log;
    // The build runs even while the questions are incomplete, because the phrase and picture files
    // can be compared without them. Its status counts only once the questions are there.
    int status = qdb::build_command(kData, out.str(), log);
    std::string missing = questions_missing();
    if (missing.empty()) {
        EXPECT_EQ(status, 0) << log;
    }
    for (const char* f : {"fillin.db", "picture.ndx", "picture.db"}) {
        std::optional<qdb::Bytes> committed = qdb::read_file(data_path(f));
        // Stops the test here, since two files that both cannot be read would give two empty
        // optionals, and those compare equal.
        ASSERT_TRUE(committed) << f << " is not committed";
        EXPECT_TRUE(qdb::read_file(out / f) == committed) << f << " differs from a fresh build";
    }
    // Placed after the first three comparisons, as GTEST_SKIP leaves the test at once.
    if (!missing.empty()) GTEST_SKIP() << "questions not compared: " << missing;
    for (const char* f : {"ques.db", "quesph.db"}) {
        std::optional<qdb::Bytes> committed = qdb::read_file(data_path(f));
        ASSERT_TRUE(committed) << f << " is not committed";
        EXPECT_TRUE(qdb::read_file(out / f) == committed) << f << " differs from a fresh build";
    }
}

// While the questions are incomplete, each problem must start with the name of a question file, so
// a fault in the phrases or pictures still fails the test. Once they are complete, no problem at
// all is allowed.
TEST(Content, CheckPasses) {
    std::vector<std::string> problems = qdb::check_dir(kData);
    std::string missing = questions_missing();
    if (!missing.empty()) {
        // Until the questions are in, only the question files may fail.
        for (const std::string& p : problems)
            EXPECT_TRUE(p.rfind("ques.db:", 0) == 0 || p.rfind("quesph.db:", 0) == 0) << p;
        GTEST_SKIP() << "question files not checked: " << missing;
    }
    EXPECT_EQ(problems, std::vector<std::string>{});
}

TEST(Content, DumpGivesBackTheSources) {
    ScratchDir out;
    std::string log;
    int status = qdb::dump_command(kData, out.str(), log);
    std::string missing = questions_missing();
    if (missing.empty()) {
        EXPECT_EQ(status, 0) << log;
    }
    // Compared by content lines, so the source may hold comments and blank lines that the dump
    // lacks, but order and spacing within a line must agree.
    for (const char* f : {"phrases.txt", "pictures.txt"})
        EXPECT_EQ(content_lines(read_text(out / f)), content_lines(read_text(data_path(f)))) << f;
    for (const qdb::Puzzle& p : pictures()) {
        // Pixels and palette are compared rather than file bytes, because the same picture can be
        // compressed into different PNG files.
        qdb::Picture a = qdb::read_picture_png(data_path(p.png), false);
        qdb::Picture b = qdb::read_picture_png(out / p.png, false);
        EXPECT_TRUE(a.pixels == b.pixels && a.palette == b.palette) << p.png;
    }
    if (!missing.empty()) GTEST_SKIP() << "questions not compared: " << missing;
    // The first line that differs, not the whole file.
    std::string got = read_text(out / "questions.txt");
    // Only the source is normalised. The dump is taken as it is, so it must itself have single
    // blank lines and no comments.
    std::string want = normalised_questions(read_text(data_path("questions.txt")));
    // The form of mismatch with both ends stops at the end of the shorter text. So at is never
    // past the end of either string, and the substr calls in the message are valid even when one
    // text is the start of the other.
    std::size_t at =
        std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    std::size_t line = std::count(got.begin(), got.begin() + at, '\n') + 1;
    EXPECT_TRUE(got == want) << "dumped questions.txt differs from the source (normalised) at "
                             << "line " << line << ": '" << got.substr(at, 60) << "' against '"
                             << want.substr(at, 60) << "'";
}

TEST(Content, PhrasesFollowTheRules) {
    auto list = phrases();
    EXPECT_EQ(list.size(), 100u);
    std::set<std::string> seen;
    for (const qdb::Puzzle& p : list) {
        EXPECT_TRUE(plain_phrase(p.text)) << "phrases.txt:" << p.line << ": '" << p.text << "'";
        // insert gives false in second when the text is already in the set, so the later of two
        // equal phrases is the one reported.
        EXPECT_TRUE(seen.insert(p.text).second) << "phrases.txt:" << p.line << ": repeated";
        EXPECT_GE(qdb::category_index(p.category), 0);
        EXPECT_GE(qdb::type_index(p.type), 0);
    }
}

TEST(Content, PicturesFollowTheRules) {
    auto list = pictures();
    ASSERT_EQ(list.size(), 40u);
    std::set<std::string> seen;
    for (const qdb::Puzzle& p : list) {
        SCOPED_TRACE(p.png);
        EXPECT_TRUE(plain_phrase(p.text)) << "'" << p.text << "'";
        EXPECT_TRUE(seen.insert(p.text).second) << "repeated answer";
        // p refers into list, so its distance from list.data() is its index. The file name must
        // therefore agree with both the place in the list and the answer: moving a line in
        // pictures.txt means renaming pictures.
        EXPECT_EQ(p.png, qdb::picture_file_name(static_cast<int>(&p - list.data()), p.text));
        // At most 8 colours, 400 x 180, and a record within the limit.
        qdb::Picture pic = qdb::read_picture_png(data_path(p.png), false);
        EXPECT_LE(qdb::pack_picture(pic).size(), static_cast<std::size_t>(qdb::kRecordMax));
        // The first entry, the title picture, is held to the checks above but not to the one for a
        // filled board.
        if (&p == list.data()) continue;
        // The subject fills the board: at least 30 of the squares show
        // something besides the picture's most common colour.
        std::vector<int> count(8, 0);
        // Counts pixels by palette entry, not by colour; the eight slots need each pixel value to
        // be 0 to 7.
        for (std::uint8_t e : pic.pixels) ++count[e];
        // The winning entry is turned into its colour, because square_colours gives colours. On a
        // tie max_element takes the lowest entry.
        int background = pic.palette[std::max_element(count.begin(), count.end()) - count.begin()];
        int busy = 0;
        // A square is left out only when its one colour is the background. A square filled evenly
        // with some other colour counts, as does one with a single differing pixel.
        for (int n = 1; n <= 100; ++n) busy += square_colours(pic, n) != std::set<int>{background};
        EXPECT_GE(busy, 30) << "only " << busy << " squares show more than the background";
    }
}

TEST(Content, TitlePictureShowsTheNameAndTheSign) {
    qdb::Picture title = qdb::read_picture_png(data_path(pictures()[0].png), false);
    // The name in colour 12 across squares 33-38 and 43-48, the sign's letters
    // in 54-57; colour 12 nowhere else (its palette register is animated).
    std::set<int> lit;
    // One pixel of colour 12 is enough to put a square in the set. The sets must then be equal, so
    // a letter square without the colour fails as surely as a stray pixel elsewhere.
    for (int n = 1; n <= 100; ++n)
        if (square_colours(title, n).count(12)) lit.insert(n);
    std::set<int> want = {33, 34, 35, 36, 37, 38, 43, 44, 45, 46, 47, 48, 54, 55, 56, 57};
    EXPECT_EQ(lit, want);
    // Every group of the credits has something to show.
    for (int n : {12, 13, 14, 22, 32, 42, 51, 61, 71, 81, 91, 72, 73, 74, 66, 76, 67,
                  68, 18, 19, 20, 10, 30, 40, 50, 60, 70, 93, 94, 95, 96, 97, 98})
        EXPECT_GT(square_colours(title, n).size(), 1u) << "square " << n << " is plain";
}

namespace {

// A spoken form less each [[...]] that holds no other bracket.
std::string without_phonemes(const std::string& s) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = s.find("[["); at != std::string::npos; at = s.find("[[", from)) {
        std::size_t end = s.find("]]", at + 2);
        // The first bracket of any kind after "[[" has to be the closing "]]". If not, as in
        // "[[a(b)]]" or an unclosed "[[a", the loop stops and the rest is returned with its
        // brackets, which the caller then reports. "say [[a]] now" becomes "say  now".
        if (end == std::string::npos || s.find_first_of("()[]", at + 2) != end) break;
        out += s.substr(from, at - from);
        from = end + 2;
    }
    return out + s.substr(from);
}

}  // namespace

TEST(Content, QuestionsFollowTheRules) {
    std::string missing = questions_missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    auto list = qdb::parse_questions(read_text(data_path("questions.txt")), "questions.txt");
    // Holds only the categories that occur. One without questions never gets an entry, so the
    // check on the size finds it, not the check on each count.
    std::map<std::string, int> per_category;
    std::set<std::string> questions;
    const char* banned[] = {"which of these", "all of the above", "none of the above",
                            "which of the following"};
    for (const qdb::Question& q : list) {
        std::string at = "questions.txt:" + std::to_string(q.line) + ": ";
        EXPECT_FALSE(q.category.empty()) << at << "no category";
        ++per_category[q.category];
        // Compared in lower case, so two questions that differ only in capitals count as repeated.
        EXPECT_TRUE(questions.insert(lower(q.shown[0])).second) << at << "repeated question";
        for (const char* b : banned)
            EXPECT_EQ(lower(q.shown[0]).find(b), std::string::npos) << at << q.shown[0];
        // A new set for each question: the same answer may serve in several questions, but not
        // twice in one.
        std::set<std::string> answers;
        // Field 0 is the question, 1 the right answer, 2 to 4 the wrong ones.
        for (int f = 1; f < 5; ++f) {
            EXPECT_TRUE(answers.insert(lower(q.shown[f])).second) << at << "repeated answer";
            for (const char* b : banned)
                EXPECT_EQ(lower(q.shown[f]).find(b), std::string::npos) << at << q.shown[f];
        }
        // A name given as espeak-ng's phonemes, [[...]], is no bracket said.
        for (const std::string& s : q.spoken)
            EXPECT_EQ(without_phonemes(s).find_first_of("()[]"), std::string::npos)
                << at << "spoken form with brackets: " << s;
    }
    EXPECT_EQ(per_category.size(), 14u);
    for (const auto& [category, count] : per_category)
        EXPECT_GE(count, 15) << category << " has only " << count << " questions";
}

namespace {

// A text as a player would type it: lower case letters and single spaces,
// without a leading article.
std::string typed(const std::string& s) {
    std::string out;
    // Digits, apostrophes and other signs are dropped, and a space or hyphen becomes a space
    // unless one was just written. "Rock & Roll" gives "rock roll", "Catch-22" gives "catch", and
    // "366" gives an empty string.
    for (char c : lower(s)) {
        if (c >= 'a' && c <= 'z') {
            out += c;
        } else if ((c == ' ' || c == '-') && !out.empty() && out.back() != ' ') {
            out += ' ';
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Returns at the first match, so one article at most is taken off.
    for (const char* article : {"the ", "a ", "an "})
        if (out.rfind(article, 0) == 0) return out.substr(std::string(article).size());
    return out;
}

// Answers that many questions share by nature: numbers, in figures or
// words, and colours.
bool common_answer(const std::string& answer) {
    static const std::set<std::string> words = {
        "one",    "two", "three",  "four",   "five",     "six",      "seven",   "eight",
        "nine",   "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
        "twenty", "red", "blue",   "green",  "yellow",   "white",    "black",   "orange"};
    std::string t = typed(answer);
    // An answer in figures has no letters left after typed, so the empty string is how numbers
    // such as "1066" are recognised.
    return t.empty() || words.count(t) != 0;
}

}  // namespace

TEST(Content, NoPuzzleAnswerIsAlsoTheAnswerToAQuestion) {
    if (!questions_missing().empty()) GTEST_SKIP() << questions_missing();
    std::map<std::string, int> answers;  // typed answer -> source line
    // Questions with the same typed answer share one entry, which keeps the line of the last. The
    // messages below look up answers[...] only on a failure, when the key is present, so
    // operator[] adds no entry.
    for (const qdb::Question& q : questions()) answers[typed(q.shown[1])] = q.line;
    for (const qdb::Puzzle& p : phrases())
        EXPECT_EQ(answers.count(typed(p.text)), 0u)
            << "phrases.txt:" << p.line << ": '" << p.text
            << "' answers questions.txt:" << answers[typed(p.text)];
    auto list = pictures();
    // Starts at 1 because entry 0 is the title picture.
    for (std::size_t n = 1; n < list.size(); ++n) {
        EXPECT_EQ(answers.count(typed(list[n].text)), 0u)
            << list[n].png << ": '" << list[n].text
            << "' answers questions.txt:" << answers[typed(list[n].text)];
    }
}

// A question that names a phrase, shown or spoken, hints at it whenever it
// comes up on that phrase's board: "swan lake" in "the ballet Swan Lake".
TEST(Content, NoQuestionNamesAPhrase) {
    if (!questions_missing().empty()) GTEST_SKIP() << questions_missing();
    auto list = questions();
    // The phrase is searched for as it stands, which works because plain_phrase, tested above,
    // allows lower case only. The question's texts are lowered to match.
    for (const qdb::Puzzle& p : phrases())
        for (const qdb::Question& q : list)
            for (int f = 0; f < 5; ++f)
                for (const std::string& text : {q.shown[f], q.spoken[f]})
                    EXPECT_FALSE(names_word(lower(text), p.text))
                        << "questions.txt:" << q.line << ": '" << text << "' names the phrase '"
                        << p.text << "' of phrases.txt:" << p.line;
}

TEST(Content, PhrasesTakeAnArticleOnlyInTitlesAndSayings) {
    for (const qdb::Puzzle& p : phrases()) {
        bool article = p.text.rfind("the ", 0) == 0 || p.text.rfind("a ", 0) == 0 ||
                       p.text.rfind("an ", 0) == 0;
        // Going through type_index gives the spelling that type_name uses, which the comparison
        // below relies on.
        std::string type = qdb::type_name(qdb::type_index(p.type));
        if (article) {
            EXPECT_TRUE(type == "TITLE" || type == "PHRASE")
                << "phrases.txt:" << p.line << ": '" << p.text << "' is a " << type;
        }
    }
}

TEST(Content, NoQuestionNamesTheAnswerOfAnother) {
    if (!questions_missing().empty()) GTEST_SKIP() << questions_missing();
    auto list = questions();
    for (const qdb::Question& answer : list) {
        // The answer as written, less a leading article, in any case: "golf"
        // in a question names the answer "Golf".
        std::string name = lower(answer.shown[1]);
        // typed is not used here: names_word looks in the question as written, so digits and
        // punctuation in the name have to stay.
        for (const char* article : {"the ", "a ", "an "})
            if (name.rfind(article, 0) == 0) name = name.substr(std::string(article).size());
        // Numbers, colours and names under four characters are passed over, as they turn up in
        // questions by chance. "1066" has four characters but goes as a number.
        if (common_answer(name) || name.size() < 4) continue;
        for (const qdb::Question& q : list) {
            // Told apart by address, so a question is not compared with itself, while another
            // record with the same text still is.
            if (&q == &answer) continue;
            EXPECT_FALSE(names_word(lower(q.shown[0]), name))
                << "questions.txt:" << q.line << ": '" << q.shown[0] << "' names '"
                << answer.shown[1] << "', the answer of questions.txt:" << answer.line;
        }
    }
}

TEST(Content, NoTwoQuestionsOfACategoryMirrorEachOther) {
    if (!questions_missing().empty()) GTEST_SKIP() << questions_missing();
    auto list = questions();
    auto offers = [](const qdb::Question& q, const std::string& answer) {
        // Looks at the wrong answers alone, from index 2 on, and needs the exact spelling,
        // capitals included.
        return std::find(q.shown.begin() + 2, q.shown.end(), answer) != q.shown.end();
    };
    // j starts after i, so each pair is looked at once.
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            const qdb::Question &a = list[i], &b = list[j];
            if (a.category != b.category || common_answer(a.shown[1]) || common_answer(b.shown[1]))
                continue;
            // Fails only when it goes both ways: a question answered Paris that offers Rome, and
            // one answered Rome that offers Paris. One of the two offering the other's answer is
            // allowed.
            EXPECT_FALSE(offers(a, b.shown[1]) && offers(b, a.shown[1]))
                << "questions.txt:" << a.line << " (" << a.shown[1]
                << ") and questions.txt:" << b.line << " (" << b.shown[1]
                << ") offer each other's answers";
        }
}
