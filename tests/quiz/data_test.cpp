// The game's random mapping, the question, picture and fill-in files (whole
// and malformed) and the board deal, run in-process on fixture files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "quiz/board_deal.h"
#include "quiz/fillin_db.h"
#include "quiz/picture_db.h"
#include "quiz/question_db.h"
#include "state/game_state.h"
#include "state/random.h"
#include "support/fixtures.h"
#include "support/in_process.h"

namespace {

// Each test runs in a fresh directory holding the full fixture set, with the
// game state as at program start and a picture buffer of exactly 36000 bytes.
class QuizData : public TempDirTest {
  protected:
    // GoogleTest builds a new fixture object for each test, so the buffer and the directory are
    // not shared. The fixed seed makes the draws of a test the same on each run; tests that need a
    // particular sequence seed again themselves.
    void SetUp() override {
        TempDirTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone. Without this check
        // the fixtures would be written although the directory may not exist.
        if (HasFatalFailure()) return;
        write_fixtures(dir_);
        reset_game_state();
        picture_buf = buffer_;
        // The filler is colour 14 in both nibbles. Tests look for 0xEE afterwards to tell a byte
        // the unpacker left alone from one it wrote.
        std::memset(buffer_, 0xEE, 36000);
        seed_random(1234);
    }
    // GoogleTest calls this even when SetUp stopped early, so the buffer from the field
    // initialiser is freed once in either case. Clearing picture_buf keeps the global from
    // pointing at freed memory.
    void TearDown() override {
        delete[] buffer_;
        picture_buf = nullptr;
        TempDirTest::TearDown();
    }
    std::string path(const char *name) const { return (dir_ / name).string(); }
    // The record a slot holds, read back from its question text.
    static int slot_record(int slot) { return fixture_question_number(question_text[slot]); }
    // The pixel colour at pixel p of picture_buf.
    static int pixel(int p) { return p % 2 ? picture_buf[p / 2] & 15 : picture_buf[p / 2] >> 4; }

    uint8_t *buffer_ = new uint8_t[36000];
};

// ---- roll ------------------------------------------------------------------

// The generator's value that roll maps: found by running the generator from
// the same seed.
int next_value(uint32_t seed) {
    // This reseeds the one generator that roll also uses and takes its first value. A caller that
    // wants roll to see that same value has to seed again.
    seed_random(seed);
    return next_random();
}

// For n = 4 the step is 8191. A value of 8191 gives 1 and 8192 gives 2; 32765 would give 5 and is
// held at 4, while 0 would give 0 and is raised to 1. For n = 485 the step is 67, so 67 gives 1
// and 68 gives 2.
TEST(Roll, MapsTheGeneratorValueAsDesigned) {
    // min(n, max(1, ceil(r / step))), step = 32767 div n.
    struct Case {
        int n, r, expected;
    } cases[] = {
        {4, 0, 1},         {4, 1, 1},     {4, 8191, 1},  {4, 8192, 2},    {4, 16382, 2},
        {4, 16383, 3},     {4, 32764, 4}, {4, 32765, 4}, {4, 32767, 4},   {1, 0, 1},
        {1, 32767, 1},     {100, 0, 1},   {100, 327, 1}, {100, 328, 2},   {100, 32700, 100},
        {100, 32767, 100}, {485, 67, 1},  {485, 68, 2},  {39, 32767, 39},
    };
    // Find a seed whose first generator value is r for each r needed: search
    // the small seeds once.
    for (const Case &c : cases) {
        bool found = false;
        // The bound makes the search end if the generator cannot produce r as a first value; the
        // flag then turns that into a failure instead of a silently skipped case.
        for (uint32_t seed = 0; seed < 5000000 && !found; seed++) {
            if (next_value(seed) != c.r) continue;
            // next_value has already consumed r, so the seed is set again to make r the value that
            // roll draws.
            seed_random(seed);
            EXPECT_EQ(roll(c.n), c.expected) << "n=" << c.n << " r=" << c.r;
            found = true;
        }
        EXPECT_TRUE(found) << "no seed gives r=" << c.r;
    }
}

TEST(Roll, StaysInRange) {
    seed_random(7);
    std::set<int> seen;
    for (int i = 0; i < 20000; i++) {
        int v = roll(100);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 100);
        seen.insert(v);
    }
    // With the bounds checked above, 100 different values mean that each number from 1 to 100 came
    // up, both ends included.
    EXPECT_EQ(seen.size(), 100u);
    // The step for n = 1 is 32767, so no generator value can lead past 1.
    for (int i = 0; i < 100; i++) EXPECT_EQ(roll(1), 1);
}

// ---- questions -----------------------------------------------------------------

TEST_F(QuizData, CompleteFileFillsEightyDistinctSlotsByTheDesignedDraw) {
    // The draw the game must make: roll(485) - 1 until new, slot by slot.
    seed_random(99);
    // The expected records are worked out with the same number of generator calls the loader must
    // make, rejected draws included. One call more or less in load_questions would shift the
    // sequence and show as a mismatch from that slot on.
    int expected[80];
    for (int k = 0; k < 80; k++) {
        bool again;
        do {
            // roll counts from 1 and records from 0, so this gives 0 to 484.
            expected[k] = roll(485) - 1;
            again = false;
            // The new draw is compared with the slots before k, since the later ones are not
            // filled yet.
            for (int j = 0; j < k; j++) again = again || expected[j] == expected[k];
        } while (again);
    }
    // The rehearsal used up the sequence; the loader has to start from the same point.
    seed_random(99);
    load_questions();
    for (int k = 0; k < 80; k++) {
        ASSERT_EQ(slot_record(k), expected[k]) << "slot " << k;
        for (int c = 0; c < 4; c++) EXPECT_EQ(answer_text[c][k], fixture_answer(expected[k], c));
        EXPECT_STREQ(question_speech[k], "");  // no synthesizer: never read
    }
}

TEST_F(QuizData, SpokenFormsComeFromTheSameRecords) {
    // This must be set before the load, because the spoken texts are read along with the
    // questions, and only when a synthesizer is present.
    speech_present = 1;
    load_questions();
    for (int k = 0; k < 80; k++) {
        int r = slot_record(k);
        EXPECT_EQ(question_speech[k], fixture_question_speech(r));
        for (int c = 0; c < 4; c++) EXPECT_EQ(answer_speech[c][k], fixture_answer_speech(r, c));
    }
}

TEST_F(QuizData, ShortQuestionFileDrawsAmongTheRecordsItHas) {
    struct Case {
        int records;
        bool cut_last;  // the last record ends inside a string
    } cases[] = {{484, false}, {100, false}, {80, true}, {30, false}, {1, false}};
    for (const Case &c : cases) {
        FixtureOptions o;
        o.question_records = c.records;
        write_fixtures(dir_, o);
        int usable = c.records;
        if (c.cut_last) {
            bytes b = read_file(path("ques.db"));
            // Three bytes off the end leave the last record without its final terminator, so it
            // does not count. The file of 80 then has 79 usable records: all are dealt and one
            // slot holds a repeat.
            b.resize(b.size() - 3);
            write_file(path("ques.db"), b);
            usable--;
        }
        // Loading several times in a row checks that nothing left from one board, such as marks of
        // used records, spoils the next draw.
        for (int board = 0; board < 5; board++) {
            load_questions();
            std::set<int> held;
            for (int k = 0; k < 80; k++) {
                int r = slot_record(k);
                ASSERT_GE(r, 0) << c.records << " records, slot " << k;
                ASSERT_LT(r, usable);
                EXPECT_EQ(answer_text[0][k], fixture_answer(r, 0));
                held.insert(r);
            }
            // Different while there are enough records; every record used
            // before any repeats when there are fewer.
            EXPECT_EQ(held.size(), size_t(std::min(usable, 80))) << c.records << " records";
        }
    }
}

TEST_F(QuizData, OverlongStringsAreCutToTheirSlot) {
    // Both strings are longer than their slots: 76 of the 100 question characters and 39 of the 60
    // answer characters are kept.
    std::string q(100, 'q'), a(60, 'a');
    write_file(path("ques.db"), concat({question_record(q, a, "b", "c", "d"),
                                        question_record("Short?", "one", "two", "three", "four")}));
    load_questions();
    int longs = 0;
    for (int k = 0; k < 80; k++) {
        if (question_text[k][0] == 'q') {
            longs++;
            EXPECT_EQ(std::string(question_text[k]), q.substr(0, 76));
            EXPECT_EQ(std::string(answer_text[0][k]), a.substr(0, 39));
            // The answer after the long one must be intact, which shows that the excess was
            // dropped and did not run on into the next field.
            EXPECT_STREQ(answer_text[1][k], "b");
        } else {
            EXPECT_STREQ(question_text[k], "Short?");
            EXPECT_STREQ(answer_text[3][k], "four");
        }
    }
    // Two records for 80 slots: both are used, then they repeat.
    EXPECT_GT(longs, 0);
    // With just two records, seeing the long one in some slots but not in all of them proves that
    // the short one was dealt too.
    EXPECT_LT(longs, 80);
}

TEST_F(QuizData, MissingSpokenRecordsAreSpokenAsShown) {
    FixtureOptions o;
    o.speech_records = 10;
    write_fixtures(dir_, o);
    speech_present = 1;
    load_questions();
    for (int k = 0; k < 80; k++) {
        int r = slot_record(k);
        // Records 0 to 9 have a spoken form. The full question file fills the slots with different
        // records, so at most ten slots come here and at least seventy take the fallback, where
        // the displayed text is the spoken one.
        if (r < 10) {
            EXPECT_EQ(question_speech[k], fixture_question_speech(r));
        } else {
            EXPECT_EQ(question_speech[k], fixture_question(r));
            EXPECT_EQ(answer_speech[2][k], fixture_answer(r, 2));
        }
    }
}

TEST_F(QuizData, QuestionsWithoutTheSpokenFileWhenNoSynthesizer) {
    FixtureOptions o;
    o.write_quesph = false;
    write_fixtures(dir_, o);
    load_questions();  // would stop at the file error screen if it opened quesph.db
    EXPECT_GE(slot_record(79), 0);
}

// ---- pictures ---------------------------------------------------------------------

// Writes an index and a record file from (codes, answer, record) triples.
void write_pictures(const std::string &dir, const std::vector<bytes> &records,
                    const std::vector<std::string> &answers, char category = '0', char type = '0') {
    // answers must have at least as many entries as records, because both are read with the same
    // index. All entries share one category and type code.
    bytes ndx, db;
    for (size_t i = 0; i < records.size(); i++) {
        // The entry is given the record's length but no offset, so the two files must list the
        // pictures in the same order. The length is cast to 16 bits and has to stay within 32767;
        // the largest record used here is 20000 bytes.
        ndx = concat(
            {ndx, picture_index_entry(category, type, answers[i], int16_t(records[i].size()))});
        db = concat({db, records[i]});
    }
    write_file(dir + "/picture.ndx", ndx);
    write_file(dir + "/picture.db", db);
}

// Colour part p maps to colour p + 1, so a part stored without the palette lookup would show.
// Neither 0 nor 14 occurs, which keeps drawn pixels apart from cleared nibbles and from the 0xEE
// filler.
const uint8_t PALETTE[8] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST_F(QuizData, UnpacksLongAndShortRunsWithTheSwitchFlag) {
    struct Case {
        const char *name;
        // The flag argument is set on the first run written in the other form: a short run after
        // long ones, or a long run after short ones. In the third case that first run has count 0,
        // yet the short run after it needs no flag of its own.
        bytes runs;
        std::vector<int> pixels;  // expected colours from pixel 0; the rest untouched
        bool odd_end;             // the last byte's low nibble is cleared
    } cases[] = {
        {"long 32 = high part 1, low part 0", long_run(32, 1), std::vector<int>(32, 2), false},
        {"short after switch, count 15",
         concat({long_run(2, 0), short_run(15, 2, true)}),
         {1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
         true},
        {"count 0 draws nothing, the form stays switched",
         concat({long_run(1, 0), short_run(0, 5, true), short_run(2, 6), long_run(1, 7, true)}),
         {1, 7, 7, 8},
         false},
        {"odd total leaves the low nibble clear", long_run(3, 4), {5, 5, 5}, true},
    };
    for (const Case &c : cases) {
        write_pictures(dir_, {picture_record(PALETTE, c.runs)}, {"title"});
        // Each case needs the filler back, or pixels from the case before could pass for untouched
        // bytes or for newly drawn ones.
        std::memset(buffer_, 0xEE, 36000);
        load_picture(0);
        size_t n = c.pixels.size();
        for (size_t p = 0; p < n; p++) EXPECT_EQ(pixel(int(p)), c.pixels[p]) << c.name << " p" << p;
        if (c.odd_end) {
            EXPECT_EQ(pixel(int(n)), 0) << c.name;
        }
        // Two pixels share a byte, so the count is rounded up. For 17 pixels, byte 8 holds pixel
        // 16 and the cleared nibble, and byte 9 is the first that must still be filler; for 4
        // pixels it is byte 2.
        size_t first_untouched = (n + 1) / 2;
        EXPECT_EQ(buffer_[first_untouched], 0xEE) << c.name;
    }
}

TEST_F(QuizData, TitleLoadTakesPictureZeroAndBoardLoadsNeverRepeatWithinTwenty) {
    load_picture(0);
    EXPECT_EQ(picture_answer, fixture_picture_answer(0));
    EXPECT_EQ(pixel(0), fixture_picture_colour(0));
    // Pixel 71999 is the low nibble of the last of the 36000 bytes, so the picture fills the
    // buffer to its end.
    EXPECT_EQ(pixel(71999), fixture_picture_colour(0));
    std::set<std::string> seen;
    // The title load counts as the first of twenty, which leaves 19 board loads before the list
    // starts over.
    for (int i = 0; i < 19; i++) {
        load_picture(1);
        std::string answer = picture_answer;
        EXPECT_NE(answer, fixture_picture_answer(0));
        EXPECT_TRUE(seen.insert(answer).second) << "load " << i + 1 << " repeats " << answer;
        int n = -1;
        // The answer identifies the fixture picture that was drawn. Its colour and both labels are
        // then compared with that same number, which shows that the index entry and the record
        // belong together.
        for (int k = 1; k < 40; k++)
            if (answer == fixture_picture_answer(k)) n = k;
        ASSERT_GT(n, 0);
        EXPECT_EQ(pixel(0), fixture_picture_colour(n));
        EXPECT_EQ(pixel(71999), fixture_picture_colour(n));
        EXPECT_EQ(puzzle_label[0], fixture_category_name(fixture_picture_category(n)));
        EXPECT_EQ(puzzle_label[1], fixture_type_name(fixture_picture_type(n)));
    }
    EXPECT_EQ(recent_picture_count, 0);  // the list wrapped after 20 loads
}

// The cases sit at the edges of the code ranges: '/' is just below '0', ':' just above '9' and '{'
// just above 'z'. Categories end at 'd', so 'e' is blank, while the types still have a name at
// 'z'. Codes above 127 are included because they are negative where char is signed.
TEST_F(QuizData, LabelCodes) {
    struct Case {
        char category, type;
        const char *category_name, *type_name;
    } cases[] = {
        {'0', '0', "CUISINE", "TERM"},
        {'9', '9', "GEOGRAPHY", "EVENT"},
        {'a', 'a', "HISTORY", "FIELD"},
        {'d', 'q', "ART", "FIELD"},
        {'e', ':', "", ""},
        {'/', '/', "", ""},
        {'Z', char(0x90), "", ""},
        {char(0xFF), 'z', "", "FIELD"},
        {'1', '{', "SCIENCE", ""},  // past the lower-case letters
    };
    for (const Case &c : cases) {
        write_pictures(dir_, {plain_picture_record(3)}, {"title"}, c.category, c.type);
        load_picture(0);
        // The code is printed as a number, since some of these characters are not printable.
        EXPECT_STREQ(puzzle_label[0], c.category_name) << int(uint8_t(c.category));
        EXPECT_STREQ(puzzle_label[1], c.type_name) << int(uint8_t(c.type));
        EXPECT_STREQ(picture_answer, "title");
    }
}

TEST_F(QuizData, FewerPictureEntriesDrawAmongThoseThatExist) {
    FixtureOptions o;
    // Entry 0 is the title, so four entries remain for boards. Twenty different pictures are then
    // impossible, and a loader that kept drawing until it found a new one would not return.
    o.picture_entries = 5;
    write_fixtures(dir_, o);
    load_picture(0);
    for (int i = 0; i < 45; i++) {  // more loads than entries: no hang
        load_picture(1);
        bool known = false;
        for (int k = 1; k < 5; k++) known = known || picture_answer == fixture_picture_answer(k);
        EXPECT_TRUE(known) << picture_answer;
    }
}

TEST_F(QuizData, OversizedRecordsAndRunsAreCut) {
    // Record 0: 20,000 bytes, of which only 12,800 are read: the run that
    // begins past them is not unpacked. Record 1 follows it in the file.
    bytes big = picture_record(PALETTE, {});
    while (big.size() < 12800) big = concat({big, long_run(0, 0)});
    // The padding has reached at least 12800 bytes, so this run starts at or beyond the limit. If
    // it were unpacked, byte 0 would hold colour 2 in both nibbles instead of the filler.
    big = concat({big, long_run(100, 1)});
    big.resize(20000, 0);
    // Record 1: 30 runs of 4095 pixels, far past the 72,000 of the board.
    bytes runs;
    // Thirty such runs come to 122850 pixels. The colour part alternates, so the colour at a pixel
    // tells which run drew it: even runs give 1, odd runs give 2.
    for (int i = 0; i < 30; i++) runs = concat({runs, long_run(4095, i % 2)});
    bytes huge = picture_record(PALETTE, runs);
    // An entry with an over-long answer.
    write_pictures(dir_, {big, huge}, {"title", std::string(45, 'x')});

    load_picture(0);
    EXPECT_EQ(buffer_[0], 0xEE);
    load_picture(1);  // the only board entry
    EXPECT_EQ(std::string(picture_answer), std::string(30, 'x'));
    // Colour 1 here also shows that record 1 was found after the full 20000 bytes of record 0, not
    // after the 12800 that are read.
    EXPECT_EQ(pixel(0), 1);
    EXPECT_EQ(pixel(4095), 2);
    // 71999 / 4095 is 17, an odd run, so the last pixel is colour 2. Run 17 begins at pixel 69615
    // and is cut to the 2385 pixels that still fit.
    EXPECT_EQ(pixel(71999), 1 + (71999 / 4095) % 2);
}

TEST_F(QuizData, RecordBeyondTheEndOfPictureDb) {
    // The index promises more than picture.db holds: only what is there is
    // unpacked.
    bytes rec = picture_record(PALETTE, long_run(10, 2));
    write_file(path("picture.ndx"), picture_index_entry('1', '1', "title", 9000));
    write_file(path("picture.db"), rec);
    load_picture(0);
    EXPECT_EQ(pixel(9), 3);
    // Ten pixels take up bytes 0 to 4, so byte 5 is the first beyond the data really present,
    // whatever length the index claims.
    EXPECT_EQ(buffer_[5], 0xEE);
}

// ---- fill-in phrases ------------------------------------------------------------

TEST_F(QuizData, PlaceFillinHidesEveryLetterUnderAQuestionSquare) {
    struct Case {
        std::string phrase;
        // The expected positions follow 320 - 8 * length with spaces counted: 6 characters give
        // 272 and 30 give 80.
        int x;
    } cases[] = {{"a", 312},
                 {"abc de", 272},
                 {std::string(25, 'k'), 120},
                 {"the quick brown fox jumps over", 80}};
    for (const Case &c : cases) {
        write_file(path("fillin.db"), fillin_entry('2', '3', c.phrase));
        for (int s = 0; s <= 100; s++) {
            square_letter[s] = square_letter_pos[s] = -1;
            // Squares 1 to 20 get the special kinds 17 to 20 and squares 21 to 100 the question
            // kinds 1 to 16, so the square number alone tells where a letter may lie.
            square_kind[s] = int8_t(s <= 20 ? 17 + s % 4 : 1 + s % 16);
        }
        // It starts as 1 so that the reset by place_fillin can be seen.
        fillin_revealed = 1;
        place_fillin();
        EXPECT_EQ(std::string(fillin_answer), c.phrase);
        EXPECT_EQ(fillin_x, c.x) << c.phrase;
        EXPECT_EQ(fillin_revealed, 0);
        EXPECT_STREQ(puzzle_label[2], "CINEMA");
        EXPECT_STREQ(puzzle_label[3], "OBJECT");
        int letters = 0;
        for (int s = 1; s <= 100; s++) {
            if (square_letter[s] == -1) continue;
            letters++;
            EXPECT_GT(s, 20) << "letter on a special square";
            int pos = square_letter_pos[s];
            // Letters are stored as 1 for 'a' to 26 for 'z', and the position leads back to the
            // same character of the phrase.
            EXPECT_EQ(fillin_answer[pos] - 96, square_letter[s]);
        }
        int expected = 0;
        for (char ch : c.phrase) expected += ch != ' ';
        // Two letters put on one square would be counted once, so equal counts show that each
        // letter has a square of its own.
        EXPECT_EQ(letters, expected) << c.phrase;
    }
}

TEST_F(QuizData, MalformedPhrases) {
    // Entry 0 has no letter at all and is never taken; entry 1 is over-long
    // and has characters outside a-z; entry 2 is cut off by the end of file.
    bytes file = concat({fillin_entry('0', '0', "123 !?"),
                         fillin_entry('1', '1', "ab-cD" + std::string(40, 'z')),
                         fillin_entry('2', '2', "never")});
    // Dropping the final byte leaves entry 2 without its end.
    file.pop_back();
    write_file(path("fillin.db"), file);
    for (int i = 0; i < 25; i++) {
        load_fillin();
        // The hyphen and the capital D each become a space, which keeps the length. Those 5
        // characters and 25 of the 40 z's make up the limit of 30.
        EXPECT_EQ(std::string(fillin_answer), "ab c " + std::string(25, 'z'));
        EXPECT_STREQ(puzzle_label[2], "SCIENCE");
    }
}

TEST_F(QuizData, FewerPhrasesDrawAmongThoseThatExist) {
    FixtureOptions o;
    o.fillin_entries = 3;
    write_fixtures(dir_, o);
    std::set<std::string> seen;
    for (int i = 0; i < 30; i++) {
        load_fillin();
        seen.insert(fillin_answer);
    }
    // Comparing whole sets checks both directions: all three phrases turn up, and nothing else
    // does.
    EXPECT_EQ(seen, (std::set<std::string>{fixture_fillin_phrase(0), fixture_fillin_phrase(1),
                                           fixture_fillin_phrase(2)}));
}

// ---- the board deal --------------------------------------------------------------

TEST_F(QuizData, DealGivesEachLevelItsKinds) {
    // Column 0 is a filler so that a kind can index its row directly. Each row adds up to 78;
    // kinds 15 and 16 bring the question squares to 80, and the other 20 squares are special.
    const int point_counts[5][15] = {
        // kinds 1..14
        {0, 12, 12, 10, 2, 8, 10, 10, 5, 4, 1, 1, 1, 1, 1},
        {0, 4, 2, 6, 12, 12, 10, 10, 5, 4, 2, 2, 2, 5, 2},
        {0, 12, 10, 1, 1, 3, 10, 10, 5, 4, 3, 3, 3, 10, 3},
        {0, 2, 1, 2, 1, 8, 10, 10, 5, 4, 4, 5, 12, 10, 4},
        {0, 10, 1, 1, 2, 1, 6, 10, 5, 4, 4, 5, 13, 10, 6},
    };
    // Boards 4 and 9 must both be dealt by the last row, as the level stops rising at 4.
    for (int number : {0, 1, 2, 3, 4, 9}) {
        int level = std::min(number, 4);
        deal_board(uint8_t(number));
        int kinds[21] = {};
        std::set<int> slots;
        for (int s = 1; s <= 100; s++) {
            int kind = square_kind[s];
            // These are assertions that stop the test, because kind is used as an index into kinds
            // right after them.
            ASSERT_GE(kind, 1);
            ASSERT_LE(kind, 20);
            kinds[kind]++;
            if (kind <= 16) {
                ASSERT_GE(square_state[s], 0);
                ASSERT_LE(square_state[s], 79);
                slots.insert(square_state[s]);
            } else {
                EXPECT_EQ(square_state[s], -1);
                EXPECT_EQ(square_letter[s], -1) << "letter under a special square";
            }
        }
        // Eighty question squares with 80 different slots mean that no loaded question is left out
        // or asked twice on a board.
        EXPECT_EQ(slots.size(), 80u) << "board " << number;
        for (int k = 1; k <= 14; k++)
            EXPECT_EQ(kinds[k], point_counts[level][k]) << "board " << number << " kind " << k;
        EXPECT_EQ(kinds[15], 1);
        EXPECT_EQ(kinds[16], 1);
        // The four special kinds always total 20. Level 0 has nine each of 17 and 19 and one each
        // of 18 and 20; level 4 has the reverse.
        EXPECT_EQ(kinds[17], 9 - 2 * level);
        EXPECT_EQ(kinds[19], 9 - 2 * level);
        EXPECT_EQ(kinds[18], 2 * level + 1);
        EXPECT_EQ(kinds[20], 2 * level + 1);
        // Squares are numbered from 1, so entry 0 must stay at -1.
        EXPECT_EQ(square_state[0], -1);
        EXPECT_EQ(square_kind[0], -1);
    }
}

TEST_F(QuizData, NoPictureOrPhraseRepeatsWithinTwentyLoads) {
    load_picture(0);  // the title load is the first of the run of 20
    std::set<std::string> pictures, phrases;
    for (int board = 0; board < 19; board++) {
        deal_board(uint8_t(board));
        EXPECT_TRUE(pictures.insert(picture_answer).second) << "board " << board;
        EXPECT_TRUE(phrases.insert(fillin_answer).second) << "board " << board;
        int letters = 0, expected = 0;
        for (int s = 1; s <= 100; s++) letters += square_letter[s] != -1;
        for (const char *c = fillin_answer; *c; c++) expected += *c != ' ';
        EXPECT_EQ(letters, expected);
    }
    // Phrases have no title load, so their run of twenty takes one more deal than the pictures.
    // The picture of this deal starts a new run and may repeat, so it is not checked.
    deal_board(19);
    EXPECT_TRUE(phrases.insert(fillin_answer).second) << "phrase 20";
}

}  // namespace
