// quadrelle-db: the run packer, the source formats, the round trip between
// sources and data files, and check catching every kind of fault.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "content_util.h"

using namespace content_test;
using qdb::Bytes;

namespace {

// Runs of (count, entry) as a flat list of palette entries.
std::vector<std::uint8_t> runs(std::initializer_list<std::pair<int, int>> list) {
    // Expands pairs into pixels: {{2, 6}, {3, 1}} becomes 6 6 1 1 1. A count of 0 adds nothing,
    // and an entry should fit in three bits, because the packed forms keep it in the low three
    // bits of a byte.
    std::vector<std::uint8_t> out;
    for (auto [count, entry] : list) out.insert(out.end(), count, static_cast<std::uint8_t>(entry));
    return out;
}

// Puts four zero bytes in front of the runs, because unpack_runs takes a whole record and a record
// opens with four palette bytes. The check inside is an EXPECT: the ASSERT macros can't be used in
// a function that returns a value. After a failure the caller still gets whatever px holds.
std::vector<std::uint8_t> unpack(const Bytes& runs_only) {
    Bytes record = {0, 0, 0, 0};
    record.insert(record.end(), runs_only.begin(), runs_only.end());
    std::vector<std::uint8_t> px;
    std::string why;
    EXPECT_TRUE(qdb::unpack_runs(record, px, why, 1000000)) << why;
    return px;
}

// One packer example, used in both directions: pixels must pack to exactly bytes, and bytes must
// unpack to pixels. The bytes are runs only, without the palette header.
struct PackCase {
    const char* name;
    std::vector<std::uint8_t> pixels;
    Bytes bytes;
};

}  // namespace

// A long run is two bytes, count >> 5 and then (count & 31) << 3 | entry, and holds up to 4095. A
// short run is one byte, count << 3 | entry, and holds up to 15. Bit 0x80 on a run's first byte
// says that the form changes here. So 100 of entry 1 gives 03 21, 5 of entry 2 then gives AA with
// the flag, 6 of entry 4 gives a plain 34, and 200 of entry 3 switches back with 86 43.
TEST(Packer, RunsPackToTheShortestFormsWithTheSwitchFlag) {
    const PackCase cases[] = {
        // The first run is always long, even when short would do.
        {"first run of 15", runs({{15, 3}}), {0x00, 15 << 3 | 3}},
        {"15 after a long run", runs({{1, 0}, {15, 3}}), {0x00, 0x08, 0x80 | 15 << 3 | 3}},
        {"16 stays long", runs({{1, 0}, {16, 3}}), {0x00, 0x08, 0x00, 16 << 3 | 3}},
        {"4095 in one long run", runs({{4095, 5}}), {0x7F, 0xF8 | 5}},
        {"4096 splits into 4095 and a short 1",
         runs({{4096, 5}}),
         {0x7F, 0xF8 | 5, 0x80 | 1 << 3 | 5}},
        {"short after long and back",
         runs({{100, 1}, {5, 2}, {6, 4}, {200, 3}}),
         {0x03, 4 << 3 | 1, 0x80 | 5 << 3 | 2, 6 << 3 | 4, 0x80 | 6, 8 << 3 | 3}},
        {"odd pixel count", runs({{3, 1}, {4, 2}}), {0x00, 3 << 3 | 1, 0x80 | 4 << 3 | 2}},
        {"nothing", {}, {}},
    };
    // Comparing the bytes as well as the round trip matters: a packer that split runs needlessly
    // would still unpack correctly.
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes packed = qdb::pack_runs(c.pixels);
        EXPECT_EQ(packed, c.bytes);
        EXPECT_EQ(unpack(packed), c.pixels);
    }
}

// Feeds the unpacker hand-made runs. The bytes 01 06 are a long run of 1 << 5 | 0 = 32 pixels of
// entry 6. Then 81 switches to the short form with a count of 0, and 17 is a short run of 2 of
// entry 7.
TEST(Packer, UnpacksRunsOfCountZeroAndLongHighPart) {
    // long 32 (high part 1, low part 0), then a short run of 0, then short 2.
    Bytes r = {0x01, 0x00 | 6, 0x80 | 0 << 3 | 1, 2 << 3 | 7};
    // The run of 0 must leave no pixel, yet its switch flag must still count. If the unpacker
    // skipped it whole, 17 would be taken as the first byte of a long run.
    EXPECT_EQ(unpack(r), runs({{32, 6}, {2, 7}}));
}

TEST(Packer, PictureRoundTripKeepsTheTileOrder) {
    qdb::Picture p;
    p.palette = {0, 1, 2, 3, 4, 5, 14, 15};
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    p.pixels.resize(qdb::kPicturePixels);
    // About two pixels in three are entry 2 and the rest are spread over all eight entries, which
    // mixes single pixels with longer runs.
    for (auto& px : p.pixels) px = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() % 8 : 2);
    Bytes rec = qdb::pack_picture(p);
    // The palette is stored two entries to a byte, the earlier one in the high half: 0 and 1 give
    // 0x01, and the last pair, 14 and 15, gives 0xEF.
    EXPECT_EQ(rec[0], 0x01);
    EXPECT_EQ(rec[3], 0xEF);
    qdb::Picture back;
    std::string why;
    // An ASSERT, since comparing back makes no sense when unpacking failed.
    ASSERT_TRUE(qdb::unpack_picture(rec, back, why)) << why;
    EXPECT_EQ(back.pixels, p.pixels);
    EXPECT_EQ(back.palette, p.palette);
    // Screen pixel (45, 20) is square 12 (column 1, row 1), its tile row 2,
    // column 5: pixel 11 * 720 + 2 * 40 + 5 of the unpacked order.
    auto tiles = qdb::to_tile_order(p.pixels);
    // The round trip alone would pass with any order that is undone the same way, so one pixel is
    // checked by its place. A square is 40 by 18 pixels, which makes 720, and ten of them span the
    // 400 columns. Row 20 is 18 + 2 and column 45 is 40 + 5, so screen index 8045 must land at
    // 7920 + 85 = 8005.
    EXPECT_EQ(tiles[11 * 720 + 85], p.pixels[20 * 400 + 45]);
}

// Each case replaces one file of a valid source set with a faulty text. The build must then fail
// with a log that holds the file name, the line number and the reason.
TEST(Sources, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* file;
        std::string text;
        // Joined straight onto the file name for the search, so that ":4:" is looked for as
        // "questions.txt:4:" and a number elsewhere in the log can't match.
        const char* where;
        const char* what;
    };
    const std::string good_q = "Q: Why?\nA: Yes\nW: No\nW: Maybe\nW: Never\n";
    // A word of a line is quoted short, its bytes escaped.
    const std::string long_key = "unknown key 'Q\\xFF" + std::string(38, 'k') + "...'";
    const Case cases[] = {
        {"questions.txt", "# c\nQ: Why?\nA: Yes\nW: No\n\n", ":4:", "record ends without"},
        {"questions.txt", good_q + "\nQ: " + std::string(77, 'x') + "\n", ":7:", "longer than 76"},
        {"questions.txt", "Q: Why?\nA: " + std::string(40, 'x') + "\n", ":2:", "longer than 39"},
        {"questions.txt", "Q: Why?\nA: Yes\nsay: " + std::string(40, 'x') + "\n",
         ":3:", "longer than 39"},
        {"questions.txt", "category: SPACE\n" + good_q, ":1:", "unknown category"},
        {"questions.txt", "Q: Why?\nB: Yes\n", ":2:", "unknown key"},
        {"questions.txt", "Q: Caf\xc3\xa9?\n", ":1:", "not printable"},
        {"questions.txt", "say: hello\n", ":1:", "must follow"},
        {"questions.txt", good_q + "W: Five\n", ":6:", "more than three"},
        {"questions.txt", "Q: Why?\nA:\n", ":2:", "empty A:"},
        {"questions.txt", "Q\xFF" + std::string(100, 'k') + ": Why?\n", ":1:", long_key.c_str()},
        {"questions.txt", "topic: myths!\n" + good_q, ":1:", "may hold only a-z"},
        {"questions.txt", "topic: Greek myth\n" + good_q, ":1:", "must begin with a-z"},
        {"questions.txt", "topic:\n" + good_q, ":1:", "the topic is empty"},
        {"questions.txt", "topic: " + std::string(31, 'a') + "\n" + good_q, ":1:", "at most 30"},
        {"questions.txt", "topic: greek  myth\n" + good_q, ":1:", "a space too many"},
        {"questions.txt", "Q: Why?\ntopic: myths\n", ":2:", "before the Q: line"},
        {"questions.txt", "topic: a\ntopic: b\n" + good_q, ":2:", "a second topic"},
        {"questions.txt", "topic: a\ncategory: ART\n" + good_q, ":2:", "first line"},
        {"phrases.txt", "\nGEOGRAPHY PLACE Paris\n", ":2:", "only a-z"},
        {"phrases.txt", "GEOGRAPHY PLACE " + std::string(31, 'a') + "\n", ":1:", "longer than 30"},
        {"phrases.txt", "SPACE PLACE moon\n", ":1:", "unknown category"},
        {"phrases.txt", "GEOGRAPHY TOWN paris\n", ":1:", "unknown answer type"},
        {"phrases.txt", "GEOGRAPHY PLACE\n", ":1:", "expected"},
        {"pictures.txt", "pictures/x.png NATURE ANIMAL cat\n", ":1:", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir;
        // One valid question, phrase and picture first. Only the file overwritten next is at
        // fault, so the error found must come from the case's own text.
        write_sources(dir.str(), 1, 1, 1);
        qdb::write_text(dir / c.file, c.text);
        std::string log;
        // A faulty source makes the command return 1. The log is searched rather than compared,
        // which leaves room for a path in front of the file name.
        EXPECT_EQ(qdb::build_command(dir.str(), dir / "out", log), 1);
        EXPECT_NE(log.find(std::string(c.file) + c.where), std::string::npos) << log;
        EXPECT_NE(log.find(c.what), std::string::npos) << log;
    }
}

// The second argument picks the table: true for categories, false for answer types. Names are
// taken in small or capital letters, and a code may be given directly in single quotes.
TEST(Sources, LabelsTakeNamesAndCodes) {
    EXPECT_EQ(qdb::parse_label("geography", true), '9');
    EXPECT_EQ(qdb::parse_label("ART", true), 'd');
    EXPECT_EQ(qdb::parse_label("FIELD", false), 'a');
    EXPECT_EQ(qdb::parse_label("'q'", false), 'q');
    // A quoted code must still be in its table: categories end at 'd', so 'e' is refused here
    // although it would do as an answer type.
    EXPECT_EQ(qdb::parse_label("'e'", true), std::nullopt);
    // A code without a name is written in quotes, the form that parse_label reads back. This keeps
    // a dump usable as a source.
    EXPECT_EQ(qdb::label_token('q', false), "'q'");
    EXPECT_EQ(qdb::label_token('b', true), "NATURE");
}

// Goes round the whole circle: sources to data files, data files to sources, and those to data
// files again. Both texts and both sets of data files must agree, so neither direction may lose or
// reorder anything.
TEST(RoundTrip, DumpOfBuildGivesTheSourcesAndBuildOfDumpTheFiles) {
    ScratchDir src, built, dumped, rebuilt;
    write_sources(src.str(), 30, 12, 5);
    // Odd but valid texts: a leading space, quotes, a FIELD code other than 'a'.
    qdb::write_text(src / "phrases.txt",
                    read_text(src / "phrases.txt") + "SCIENCE    'k'       \" odd phrase\"\n");
    std::string log;
    ASSERT_EQ(qdb::build_command(src.str(), built.str(), log), 0) << log;
    // The categories come back from a questions.txt beside the files.
    std::filesystem::copy_file(src / "questions.txt", built / "questions.txt");
    ASSERT_EQ(qdb::dump_command(built.str(), dumped.str(), log), 0) << log;
    for (const char* f : {"questions.txt", "phrases.txt", "pictures.txt"})
        EXPECT_EQ(read_text(dumped / f), read_text(src / f)) << f;
    // Pictures are compared by decoded pixels and palette, so the PNG files themselves may differ
    // in their bytes. The name follows the sample set: n = 2 is "picture ca". The fixed final 'a'
    // holds only for the first 26 pictures; number 39 is "picture nb".
    for (int n = 0; n < 5; ++n) {
        std::string png = qdb::picture_file_name(n, "picture " + std::string(1, 'a' + n) + "a");
        qdb::Picture a = qdb::read_picture_png(src / png, false);
        qdb::Picture b = qdb::read_picture_png(dumped / png, false);
        EXPECT_EQ(a.pixels, b.pixels) << png;
        EXPECT_EQ(a.palette, b.palette) << png;
    }
    // The second build reads nothing but the dump, so a detail that the dump dropped and the data
    // files need would show up here.
    ASSERT_EQ(qdb::build_command(dumped.str(), rebuilt.str(), log), 0) << log;
    for (const char* f : {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db"})
        EXPECT_EQ(qdb::read_file(built / f), qdb::read_file(rebuilt / f)) << f;
}

TEST(RoundTrip, TopicsLeaveTheDataFilesAsTheyAre) {
    // The same questions with and without topic: lines build the same bytes.
    ScratchDir tagged, plain, a, b;
    write_sources(tagged.str(), 30, 1, 1);
    write_sources(plain.str(), 30, 1, 1);
    std::string text = read_text(tagged / "questions.txt");
    // Guards the test itself: if the sample questions had no topic lines, both builds would get
    // the same text and the comparison would prove nothing.
    ASSERT_NE(text.find("topic: "), std::string::npos);
    std::string untagged, line;
    std::istringstream in(text);
    // Drops the lines that start with "topic: " and keeps the others in order. getline strips the
    // newline, hence the one added back.
    while (std::getline(in, line))
        if (line.rfind("topic: ", 0) != 0) untagged += line + "\n";
    qdb::write_text(plain / "questions.txt", untagged);
    std::string log;
    ASSERT_EQ(qdb::build_command(tagged.str(), a.str(), log), 0) << log;
    ASSERT_EQ(qdb::build_command(plain.str(), b.str(), log), 0) << log;
    for (const char* f : {"ques.db", "quesph.db"})
        EXPECT_EQ(qdb::read_file(a / f), qdb::read_file(b / f)) << f;
}

// With only the data files to go by, the dump can't know categories or topics, because the build
// doesn't store them. The dump still succeeds and leaves those lines out.
TEST(RoundTrip, WithoutTheSourcesDumpLeavesOutTheCategoriesAndTopics) {
    ScratchDir src, built, dumped;
    write_sources(src.str(), 3, 1, 1);
    std::string log;
    ASSERT_EQ(qdb::build_command(src.str(), built.str(), log), 0) << log;
    ASSERT_EQ(qdb::dump_command(built.str(), dumped.str(), log), 0) << log;
    std::string text = read_text(dumped / "questions.txt");
    EXPECT_EQ(text.find("category:"), std::string::npos);
    EXPECT_EQ(text.find("topic:"), std::string::npos);
    // The spoken wording does come back, which shows that it is kept in the data files and not
    // only in the sources.
    EXPECT_NE(text.find("say: Question number 0 spoken?"), std::string::npos);
    // Dumping a directory into itself must be refused.
    EXPECT_EQ(qdb::dump_command(built.str(), built.str(), log), 1);
}

// ------------------------------------------------------------ check

namespace {

// One way to spoil a valid set and what check must then say. The spoil function works on a private
// copy of the files, so it may change or delete any of them.
struct Fault {
    const char* name;
    std::function<void(const ScratchDir&)> spoil;
    const char* expect;  // text of the first problem reported
    // How many problems the check must report in all. It is above 1 where one change breaks
    // several rules: a file cut inside its last record has a broken record and is also a record
    // short.
    std::size_t count = 1;
};

// Loads the whole file, lets f change the bytes in place and writes them back. The file must
// exist, since the result of read_file is used without a test.
void edit(const ScratchDir& d, const char* file, const std::function<void(Bytes&)>& f) {
    Bytes b = *qdb::read_file(d / file);
    f(b);
    qdb::write_file(d / file, b);
}

// The offset of ques.db record n's field f.
std::size_t field_at(const Bytes& b, int n, int f) {
    // A record is five strings, each ended by a zero byte: field 0 is the question, field 1 the
    // correct answer, fields 2 to 4 the wrong ones. The loop steps over n * 5 + f terminators, so
    // record 2, field 1 starts after the 11th. The bytes must hold at least that many zeros, or
    // the scan runs past the end.
    std::size_t pos = 0;
    for (int z = 0; z < n * 5 + f; ++z)
        while (b[pos++] != 0) {
        }
    return pos;
}

// Swaps the text but keeps its terminator, so the following records move without being damaged and
// only this field is at fault. An empty s leaves just the terminator. s must not hold a zero byte,
// which would add a field and shift all the later ones.
void replace_field(Bytes& b, int n, int f, const std::string& s) {
    std::size_t at = field_at(b, n, f);
    std::size_t end = at;
    while (b[end] != 0) ++end;
    b.erase(b.begin() + at, b.begin() + end);
    b.insert(b.begin() + at, s.begin(), s.end());
}

// Replaces picture record n (and its index length) by rec.
void replace_record(const ScratchDir& d, int n, const Bytes& rec) {
    Bytes ndx = *qdb::read_file(d / "picture.ndx");
    Bytes db = *qdb::read_file(d / "picture.db");
    auto entries = qdb::decode_index(ndx, nullptr);
    // The start of a record is the sum of the lengths before it, as the records lie one after
    // another in index order. For n = 2 it is length 0 plus length 1.
    std::size_t offset = 0;
    for (int k = 0; k < n; ++k) offset += entries[k].length;
    db.erase(db.begin() + offset, db.begin() + offset + entries[n].length);
    db.insert(db.begin() + offset, rec.begin(), rec.end());
    // The index must follow the new size. Otherwise later records would be read from wrong offsets
    // and the check would report more than the intended fault.
    entries[n].length = static_cast<int>(rec.size());
    qdb::write_file(d / "picture.ndx", qdb::encode_index(entries));
    qdb::write_file(d / "picture.db", db);
}

// Changes the decoded entries and encodes them again, leaving picture.db alone. Dropping the last
// entry therefore also leaves a record in picture.db that no entry covers.
void edit_index(const ScratchDir& d, const std::function<void(std::vector<qdb::IndexEntry>&)>& f) {
    auto entries = qdb::decode_index(*qdb::read_file(d / "picture.ndx"), nullptr);
    f(entries);
    qdb::write_file(d / "picture.ndx", qdb::encode_index(entries));
}

// Puts a valid palette, entries 0 to 7 packed two to a byte, in front of the given runs. A fault
// found in such a record then lies in its runs or its length.
Bytes record_with_runs(const Bytes& runs_only) {
    Bytes r = {0x01, 0x23, 0x45, 0x67};
    r.insert(r.end(), runs_only.begin(), runs_only.end());
    return r;
}

// Holds one complete, valid set that the tests share. They must copy files out of it and never
// change it, or later tests would start from a spoiled set.
class Check : public ::testing::Test {
  protected:
    // Runs once for each suite, and so again for the suite derived from this class; each time it
    // builds a new set that the teardown deletes. The full counts are needed because check insists
    // on exactly 485 questions, 100 phrases and 40 pictures. Sources and data files share the one
    // directory.
    static void SetUpTestSuite() {
        good_ = new ScratchDir;
        write_sources(good_->str(), qdb::kQuestionCount, qdb::kPhraseCount, qdb::kPictureCount);
        std::string log;
        ASSERT_EQ(qdb::build_command(good_->str(), good_->str(), log), 0) << log;
    }
    static void TearDownTestSuite() { delete good_; }
    static ScratchDir* good_;
};
ScratchDir* Check::good_ = nullptr;

}  // namespace

// The baseline for the fault tests: the unspoiled set gives no problem, so whatever they find
// comes from their own change.
TEST_F(Check, PassesAGoodSet) {
    EXPECT_EQ(qdb::check_dir(good_->str()), std::vector<std::string>{});
}

TEST_F(Check, ReportsEachKindOfFault) {
    const Fault faults[] = {
        {"a question record too few",
         [](const ScratchDir& d) {
             // Records count from 0, so 484 is the last of 485. Cutting right at its start leaves
             // only whole records, and the count is the sole problem.
             edit(d, "ques.db", [](Bytes& b) { b.resize(field_at(b, 484, 0)); });
         },
         "ques.db: holds 484 complete records; the game reads exactly 485"},
        {"ques.db cut inside a record",
         [](const ScratchDir& d) {
             // Cutting before field 2 keeps the question and the correct answer of the last
             // record, hence "2 of its 5 strings".
             edit(d, "ques.db", [](Bytes& b) { b.resize(field_at(b, 484, 2)); });
         },
         "ques.db: record 484: the file ends inside the record (2 of its 5 strings complete)", 2},
        {"a question too long",
         [](const ScratchDir& d) {
             edit(d, "ques.db", [](Bytes& b) { replace_field(b, 7, 0, std::string(77, 'q')); });
         },
         "ques.db: record 7: the question has 77 characters; at most 76"},
        {"an answer too long",
         [](const ScratchDir& d) {
             // Field 3 is answer 2 in the message, because field 0 is the question and the answers
             // count from 0 at field 1. 40 characters is one over the limit.
             edit(d, "quesph.db", [](Bytes& b) { replace_field(b, 9, 3, std::string(40, 'a')); });
         },
         "quesph.db: record 9: answer 2 has 40 characters; at most 39"},
        {"an empty answer",
         [](const ScratchDir& d) {
             edit(d, "ques.db", [](Bytes& b) { replace_field(b, 3, 1, ""); });
         },
         "ques.db: record 3: answer 0 (correct) is empty"},
        {"a character outside printable ASCII",
         [](const ScratchDir& d) {
             edit(d, "ques.db", [](Bytes& b) { replace_field(b, 0, 4, "Caf\xe9"); });
         },
         "ques.db: record 0: answer 3 holds 0xE9, not printable ASCII"},
        {"a wrong answer equal to the correct one",
         [](const ScratchDir& d) {
             edit(d, "ques.db", [](Bytes& b) { replace_field(b, 5, 3, "RIGHT 5"); });
         },
         "ques.db: record 5: answer 0 (correct) and answer 2 are the same"},
        {"quesph.db missing", [](const ScratchDir& d) { std::filesystem::remove(d / "quesph.db"); },
         "quesph.db: cannot be read"},
        {"a phrase too few",
         [](const ScratchDir& d) {
             edit(d, "fillin.db", [](Bytes& b) {
                 // The final terminator goes first, or the loop would stop on it at once. The loop
                 // then removes the last phrase and its codes back to the terminator of entry 98,
                 // which leaves 99 whole entries.
                 b.pop_back();
                 while (!b.empty() && b.back() != 0) b.pop_back();
             });
         },
         "fillin.db: holds 99 complete entries; the game draws from exactly 100"},
        {"a category code outside the table",
         [](const ScratchDir& d) { edit(d, "fillin.db", [](Bytes& b) { b[0] = 'e'; }); },
         "fillin.db: entry 0: category code 'e' is not in the label table ('0'-'9', 'a'-'d')"},
        {"an answer-type code outside the table",
         [](const ScratchDir& d) { edit(d, "fillin.db", [](Bytes& b) { b[1] = 'A'; }); },
         "fillin.db: entry 0: answer-type code 'A' is not in the label table ('0'-'9', 'a'-'z')"},
        {"a phrase with a capital",
         [](const ScratchDir& d) { edit(d, "fillin.db", [](Bytes& b) { b[2] = 'P'; }); },
         "fillin.db: entry 0: the phrase holds 'P'; only a-z and space are allowed"},
        {"a phrase too long",
         [](const ScratchDir& d) {
             // An entry is a category code, an answer-type code and then the phrase, so offset 2
             // is where the phrase begins. Its 16 characters become 36.
             edit(d, "fillin.db", [](Bytes& b) { b.insert(b.begin() + 2, 20, 'x'); });
         },
         "fillin.db: entry 0: the phrase has 36 characters; it needs 1 to 30"},
        {"a picture entry too few",
         [](const ScratchDir& d) { edit_index(d, [](auto& e) { e.pop_back(); }); },
         "picture.ndx: holds 39 complete entries; the game uses exactly 40 (0 the title, 1-39 "
         "the boards)",
         2},
        {"picture.ndx cut inside a length",
         [](const ScratchDir& d) { edit(d, "picture.ndx", [](Bytes& b) { b.pop_back(); }); },
         "picture.ndx: entry 39: the file ends inside the record length", 3},
        {"a zero code byte",
         [](const ScratchDir& d) { edit(d, "picture.ndx", [](Bytes& b) { b[1] = 0; }); },
         "picture.ndx: entry 0: a code byte is zero (the entry ends after 1 bytes)", 3},
        {"a picture answer too long",
         [](const ScratchDir& d) {
             // The entry is otherwise sound and its length unchanged, so picture.db still matches
             // the index.
             edit_index(d, [](auto& e) { e[4].answer = std::string(31, 'z'); });
         },
         "picture.ndx: entry 4: the answer has 31 characters; it needs 1 to 30"},
        {"a picture record over 12,800 bytes",
         [](const ScratchDir& d) {
             // 72,000 pixels: one long run of 1, 12,800 short runs of 1,
             // then long runs for the rest.
             Bytes runs = {0x00, 0x08, 0x80 | 0x08};
             // The byte 0x88 before this switches to the short form and is the first short run;
             // 12,799 more make 12,800. They need no flag, as the form stays the same.
             runs.insert(runs.end(), 12799, 0x08);
             // 59,199 pixels are left, which takes 14 runs of 4095 and one of 1869, or 30 bytes.
             // With the 4 palette bytes, the first long run of 2 bytes and the 12,800 short ones,
             // the record has 12,836 bytes. The pixels add up to exactly 72,000, so that the
             // length is the only fault.
             int rest = 72000 - 1 - 12800;
             bool first = true;
             for (; rest > 0; first = false) {
                 int n = std::min(rest, 4095);
                 // Only the first of these runs carries the flag, to switch back from short to
                 // long. On a second one it would mean a switch to short again.
                 runs.push_back(static_cast<std::uint8_t>((first ? 0x80 : 0) | n >> 5));
                 runs.push_back(static_cast<std::uint8_t>((n & 31) << 3));
                 rest -= n;
             }
             replace_record(d, 2, record_with_runs(runs));
         },
         "picture.ndx: entry 2: the record length 12836 is outside 5 to 12800"},
        {"a record beyond the end of picture.db",
         [](const ScratchDir& d) {
             // One missing byte is enough: the last record's length in the index now reaches past
             // the end of the file.
             edit(d, "picture.db", [](Bytes& b) { b.resize(b.size() - 1); });
         },
         "picture.db: record 39: lies beyond the end of picture.db"},
        {"bytes after the last record",
         [](const ScratchDir& d) { edit(d, "picture.db", [](Bytes& b) { b.push_back(0); }); },
         "picture.db: 1 bytes after the last record"},
        {"too few pixels",
         [](const ScratchDir& d) {
             // 7F F8 is one long run, 127 * 32 + 31 = 4095 pixels of entry 0.
             replace_record(d, 5, record_with_runs({0x7F, 0xF8}));
         },
         "picture.db: record 5: the runs give 4095 pixels, not 72000"},
        {"too many pixels",
         [](const ScratchDir& d) {
             Bytes runs;
             // 17 such runs give 69,615 pixels and would be too few; the 18th takes the sum to
             // 73,710, past 72,000.
             for (int i = 0; i < 18; ++i) runs.insert(runs.end(), {0x7F, 0xF8});
             replace_record(d, 5, record_with_runs(runs));
         },
         "picture.db: record 5: the runs give more than 72000 pixels"},
        {"a long run cut off",
         [](const ScratchDir& d) {
             // The last 00 opens a long run whose second byte isn't there. It stands at byte 6 of
             // the record, after 4 palette bytes and one whole run.
             replace_record(d, 6, record_with_runs({0x7F, 0xF8, 0x00}));
         },
         "picture.db: record 6: a long run is cut off by the end of the record (byte 6)"},
        {"a first run with the switch flag",
         [](const ScratchDir& d) {
             // Unpacking begins in the long form, so a first run has no other form to switch from
             // and its flag must be clear. 00 08 would be the valid way to write this run.
             replace_record(d, 6, record_with_runs({0x80, 0x08}));
         },
         "picture.db: record 6: the first run has the switch flag set"},
    };
    // Each fault gets a fresh copy of the five files, so the faults can't add up and their order
    // doesn't matter.
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        ScratchDir d;
        for (const char* file : {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db"})
            std::filesystem::copy_file(*good_ / file, d / file);
        f.spoil(d);
        std::vector<std::string> problems = qdb::check_dir(d.str());
        // Must be an ASSERT: problems[0] is read next and doesn't exist in an empty list. The
        // exact count also catches follow-on messages that a single fault shouldn't cause.
        ASSERT_EQ(problems.size(), f.count) << testing::PrintToString(problems);
        // Compares only as much of the message as the case gives, so a message may go on after the
        // expected text.
        EXPECT_EQ(problems[0].substr(0, std::string(f.expect).size()), f.expect);
    }
}

// Damages all five files at random with a fixed seed, so that the 16 rounds are the same on each
// run. What the problems say is left open: check must come back, and must find something.
TEST_F(Check, NeverCrashesOnGarbage) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 16; ++round) {
        ScratchDir d;
        for (const char* file :
             {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db"}) {
            Bytes b = *qdb::read_file(*good_ / file);
            // Cut, flip bytes, or replace the whole file with noise.
            if (round % 3 == 0) b.resize(rng() % (b.size() + 1));
            // Later rounds change more bytes, from one up to 16 per file. The test for empty
            // matters because the cut above may leave nothing, and a remainder by zero is
            // undefined.
            for (int k = 0; k < 1 + round; ++k)
                if (!b.empty()) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
            // True in rounds 6 and 13: the file is then replaced by up to 2999 random bytes,
            // whatever was done to it before.
            if (round % 7 == 6) {
                b.resize(rng() % 3000);
                for (auto& x : b) x = static_cast<std::uint8_t>(rng());
            }
            qdb::write_file(d / file, b);
        }
        std::vector<std::string> problems = qdb::check_dir(d.str());
        EXPECT_FALSE(problems.empty());
    }
}

// ------------------------------------------------------------ the program

namespace {

// Runs the tool (stopped after a minute: a tool that hangs fails the test)
// through the shell, after prefix (shell commands, such as a ulimit).
int run(const std::string& args, std::string* out = nullptr, const std::string& prefix = "") {
    // With exec the shell gives way to timeout, which keeps the limits and ignored signals set by
    // prefix and hands back its own exit code. The prefix must end with a separator such as "; ".
    // The shell splits args at spaces, so a path in it must not hold any. Error output is joined
    // to the normal output, so the tests can search both.
    std::string cmd = prefix + "exec timeout 60 " + QUADRELLE_DB_BIN + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::string text;
    // The output is read to its end before pclose waits for the program. Waiting first could hang,
    // as a program blocks once the pipe is full.
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    // An end by signal gives -1, like a failed start, so a crash can't pass for one of the exit
    // codes 0, 1 or 2 that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The directory is empty, so check reports unreadable files with exit code 1. An unknown command
// gives 2, which keeps wrong usage apart from faulty data.
TEST(Program, CheckExitsOneAndNamesTheFile) {
    ScratchDir d;
    std::string out;
    EXPECT_EQ(run("check " + d.str(), &out), 1);
    EXPECT_NE(out.find("fillin.db: cannot be read"), std::string::npos) << out;
    EXPECT_EQ(run("nonsense", &out), 2);
}

namespace {

// An RGB picture of vertical bands, colour c of the list for band c, each
// channel one off the exact EGA value.
void write_bands(const std::string& path, const std::vector<int>& colours, int w = 400,
                 int h = 180) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Spreads the bands evenly over the width: with 8 colours and 400 columns each is 50
            // wide, and x = 399 gives 3192 / 400 = 7, the last one. The list must not be empty.
            auto c = qdb::ega_rgb(colours[x * colours.size() / w]);
            // Flipping the lowest bit moves each channel by one without leaving the byte range:
            // 0x00 becomes 0x01 and 0xFF becomes 0xFE. The tool must therefore map to the nearest
            // EGA colour, as an exact match would fail.
            for (int k = 0; k < 3; ++k) rgb.push_back(static_cast<std::uint8_t>(c[k] ^ 1));
        }
    qdb::write_rgb_png(path, w, h, rgb);
}

}  // namespace

TEST(Program, PictureMapsToEgaColoursAndReducesOnlyWhenAsked) {
    ScratchDir d;
    std::string out;
    // Exactly eight colours, the most a picture may use, and deliberately out of order.
    write_bands(d / "eight.png", {15, 6, 1, 12, 0, 9, 3, 14});
    ASSERT_EQ(
        run("picture " + d / "eight.png" + " " + d / "eight.rec" + " --png " + d / "eight8.png",
            &out),
        0)
        << out;
    qdb::Picture p;
    std::string why;
    ASSERT_TRUE(qdb::unpack_picture(*qdb::read_file(d / "eight.rec"), p, why)) << why;
    // The palette comes out sorted by colour number, not in the order of the bands.
    EXPECT_EQ(p.palette, (std::array<std::uint8_t, 8>{0, 1, 3, 6, 9, 12, 14, 15}));
    // Pixels hold palette positions, so the colour is looked up through the palette. Pixel 0 lies
    // in the first band, 15, and pixel 399, the end of the top row, in the last, 14.
    EXPECT_EQ(p.palette[p.pixels[0]], 15);
    EXPECT_EQ(p.palette[p.pixels[399]], 14);
    // The indexed PNG written beside it reads back as the same picture.
    qdb::Picture again = qdb::read_picture_png(d / "eight8.png", false);
    EXPECT_EQ(again.pixels, p.pixels);
    EXPECT_EQ(again.palette, p.palette);

    // All 16 colours are twice what a palette holds, so the tool must refuse the picture unless it
    // is told to reduce it.
    std::vector<int> all(16);
    for (int c = 0; c < 16; ++c) all[c] = c;
    write_bands(d / "sixteen.png", all);
    EXPECT_EQ(run("picture " + d / "sixteen.png" + " " + d / "x.rec", &out), 1);
    EXPECT_NE(out.find("uses 16 EGA colours; at most 8"), std::string::npos) << out;
    // A refused picture must leave no output file. This has to be checked before the next run,
    // which writes the same name.
    EXPECT_FALSE(std::filesystem::exists(d / "x.rec"));
    ASSERT_EQ(run("picture --reduce " + d / "sixteen.png" + " " + d / "x.rec", &out), 0) << out;
    ASSERT_TRUE(qdb::unpack_picture(*qdb::read_file(d / "x.rec"), p, why)) << why;

    // The colours are fine here, so only the size can be the reason for the refusal.
    write_bands(d / "small.png", {1, 2}, 200, 180);
    EXPECT_EQ(run("picture " + d / "small.png" + " " + d / "x.rec", &out), 1);
    EXPECT_NE(out.find("200x180, not 400x180"), std::string::npos) << out;
}

TEST(Program, PictureRefusesARecordOverTheLimit) {
    ScratchDir d;
    // Columns of alternating colours: a run change every pixel.
    std::vector<int> stripes;
    // Neighbouring pixels always differ, even in tile order: a tile row is 40 wide, so it ends on
    // 15 and the next one starts on 1. All 72,000 pixels are runs of their own: 4 palette bytes, 2
    // for the first long run and 71,999 short ones give 72,005.
    for (int i = 0; i < 400; ++i) stripes.push_back(i % 2 ? 15 : 1);
    write_bands(d / "busy.png", stripes);
    std::string out;
    EXPECT_EQ(run("picture " + d / "busy.png" + " " + d / "busy.rec", &out), 1);
    EXPECT_NE(out.find("packs into 72005 bytes; at most 12800"), std::string::npos) << out;
}

// ------------------------------------------------------------ hostile files

namespace {

// A built set with its sources beside it, for the commands to read and
// write.
class Hostile : public Check {
  protected:
    // Runs before each test, so a test may spoil src and data freely. The data files are copied
    // from the shared set, and no source text lies beside them in data.
    void SetUp() override {
        write_sources(src.str(), qdb::kQuestionCount, qdb::kPhraseCount, qdb::kPictureCount);
        for (const char* f : {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db"})
            fs::copy_file(*good_ / f, data / f);
    }
    // src feeds build, data feeds check and dump, out takes what a command writes, and empty stays
    // without files, as an input that has none.
    ScratchDir src, data, out, empty;
};

// Everything in a directory (and below), by name, with its bytes.
std::map<std::string, std::string> tree(const fs::path& dir) {
    // A snapshot for comparing a directory before and after a run. Folders are entries too, so one
    // left behind shows up as a difference. Things that aren't regular files get a marker instead
    // of being read, since opening a FIFO would block. A missing directory gives an empty map.
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        files[fs::relative(e.path(), dir).string()] =
            e.is_regular_file() ? read_text(e.path().string()) : "(not a file)";
    return files;
}

}  // namespace

TEST_F(Hostile, WhatCannotBeReadIsNamedAndNothingIsWritten) {
    // Each is put in place of one file a command reads; the command names
    // the file, says why, exits 1 and writes nothing.
    enum Kind { Directory, Fifo, DevZero, TenMegabytes };
    struct Case {
        const char* name;
        const char* command;  // check, build, dump, import
        const char* file;     // in the directory the command reads
        Kind kind;
        const char* expect;
    };
    // The size limits equal the largest valid files. 485 questions of 76 + 1 bytes with four
    // answers of 39 + 1 make 485 * 237 = 114,945. 100 phrases of 2 codes and 30 + 1 bytes make
    // 3300. 40 index entries of 2 codes, 30 + 1 bytes and a 2-byte length make 1400.
    const Case cases[] = {
        {"check: a directory", "check", "ques.db", Directory,
         "ques.db: cannot be read (it is a directory)"},
        {"check: a FIFO", "check", "fillin.db", Fifo,
         "fillin.db: cannot be read (not a regular file)"},
        {"check: /dev/zero", "check", "picture.db", DevZero,
         "picture.db: cannot be read (not a regular file)"},
        {"check: 10 MB", "check", "quesph.db", TenMegabytes,
         "quesph.db: is larger than 114945 bytes"},
        {"check: a large index", "check", "picture.ndx", TenMegabytes,
         "picture.ndx: is larger than 1400 bytes"},
        {"build: a FIFO", "build", "questions.txt", Fifo,
         "/questions.txt: cannot be read (not a regular file)"},
        {"build: a directory", "build", "phrases.txt", Directory,
         "/phrases.txt: cannot be read (it is a directory)"},
        {"build: /dev/zero for a picture", "build", "pictures/07-picture-ha.png", DevZero,
         "/pictures/07-picture-ha.png: cannot be read (not a regular file)"},
        {"dump: a FIFO", "dump", "picture.ndx", Fifo,
         "/picture.ndx: cannot be read (not a regular file)"},
        {"dump: 10 MB", "dump", "fillin.db", TenMegabytes, "/fillin.db: is larger than 3300 bytes"},
        {"import: a directory", "import", "quiz.csv", Directory,
         "/quiz.csv: cannot be read (it is a directory)"},
        {"import: a FIFO", "import", "quiz.csv", Fifo,
         "/quiz.csv: cannot be read (not a regular file)"},
        {"import: /dev/zero", "import", "quiz.csv", DevZero,
         "/quiz.csv: cannot be read (not a regular file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = c.command;
        // Only build reads sources. For import, data is just the place where quiz.csv is put.
        const ScratchDir& in = command == "build" ? src : data;
        std::string path = in / c.file;
        // Clears the good file first, as neither mkfifo nor create_symlink replaces an existing
        // one. For quiz.csv there is nothing to remove, which is no error.
        fs::remove_all(path);
        switch (c.kind) {
            case Directory:
                fs::create_directories(path);
                break;
            case Fifo:
                // Nothing ever writes to this FIFO, so a tool that simply opened it for reading
                // would wait until the timeout ends it.
                ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
                break;
            case DevZero:
                // Reading /dev/zero never reaches an end. The link also shows that the tool judges
                // what a path leads to, not the link itself.
                fs::create_symlink("/dev/zero", path);
                break;
            case TenMegabytes:
                qdb::write_file(path, Bytes(10u << 20, 'x'));
                break;
        }
        std::string args = command == "check"    ? "check " + data.str()
                           : command == "import" ? "import -o " + out.str() + " " + path
                                                 : command + " " + in.str() + " " + out.str();
        std::string said;
        EXPECT_EQ(run(args, &said), 1) << said;
        EXPECT_NE(said.find(c.expect), std::string::npos) << said;
        // A bad file must give a short report: a tool that went on to check 10 MB of 'x' could
        // print a flood of problems.
        EXPECT_LT(std::count(said.begin(), said.end(), '\n'), 8) << said;
        EXPECT_EQ(tree(out.path), (std::map<std::string, std::string>{}));
        // Put the file back for the next case.
        fs::remove_all(path);
        // Sources are written anew as a whole, while a data file is copied back from the shared
        // set. For import the removal above is enough, since quiz.csv isn't part of either set.
        if (command == "build") {
            write_sources(src.str(), qdb::kQuestionCount, qdb::kPhraseCount, qdb::kPictureCount);
        } else if (command != "import") {
            fs::copy_file(*good_ / c.file, path);
        }
    }
}

TEST_F(Check, ListsFiftyProblemsOfAFileAndCountsTheRest) {
    ScratchDir d;
    for (const char* file : {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db"})
        fs::copy_file(*good_ / file, d / file);
    // Every question empty: 485 problems in ques.db, and one in fillin.db.
    edit(d, "ques.db", [](Bytes& b) {
        // Replacing a field shifts the rest of the file, but each call searches for its place
        // afresh, so the offsets stay right.
        for (int n = 0; n < qdb::kQuestionCount; ++n) replace_field(b, n, 0, "");
    });
    edit(d, "fillin.db", [](Bytes& b) { b[0] = 'e'; });
    std::size_t total = 0;
    std::vector<std::string> lines = qdb::check_dir(d.str(), &total);
    // The total counts the unlisted problems as well: 485 in ques.db and 1 in fillin.db.
    EXPECT_EQ(total, 486u);
    // 50 lines for ques.db, 1 for fillin.db and 1 for the rest, 485 - 50 = 435. The limit holds
    // for each file by itself, so a very faulty file can't hide the problem of another, and the
    // line about the rest comes last.
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[0], "ques.db: record 0: the question is empty");
    EXPECT_EQ(lines[49], "ques.db: record 49: the question is empty");
    EXPECT_EQ(lines[50].rfind("fillin.db: entry 0:", 0), 0u) << lines[50];
    EXPECT_EQ(lines[51], "ques.db: 435 more problems not listed");

    std::string said;
    EXPECT_EQ(run("check " + d.str(), &said), 1);
    // The program prints the full total, not the number of lines it listed.
    EXPECT_NE(said.find("\n486 problems found\n"), std::string::npos) << said;
}

// Makes runs fail at different points, some only after part of the output was written, and
// compares the output directory before and after. A last run without a fault shows that the same
// old files do get replaced.
TEST_F(Hostile, ARunWritesAllItsFilesOrNone) {
    // What is in the output directory before: old files, which a failed run
    // leaves as they were.
    auto old_files = [&] {
        for (const char* f : {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db",
                              "questions.txt", "phrases.txt"})
            qdb::write_text(out / f, std::string("old ") + f);
    };
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string args;
        std::string prefix;  // shell commands before the run
        const char* expect;
    };
    // A disk that fills up: no file may grow past the largest file of the
    // set less a byte (the shell counts in 512-byte blocks), so the run
    // fails at its largest file, after it wrote ques.db.
    std::uintmax_t largest = 0;
    for (const char* f : {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db"})
        largest = std::max(largest, fs::file_size(*good_ / f));
    // Taking off one byte before dividing keeps the limit below the largest file even when its
    // size is a multiple of 512: 1024 bytes give 1 block, where 1024 / 512 would give 2 and let
    // the file fit.
    std::uintmax_t blocks = (largest - 1) / 512;
    // Makes sure that ques.db itself stays under the limit. If it didn't, the run would fail at
    // once and the case would no longer test what happens to files already written.
    ASSERT_LT(fs::file_size(*good_ / "ques.db"), blocks * 512);
    // A write past the limit normally kills the process with SIGXFSZ. Ignoring the signal, which
    // lasts through exec, turns this into a failed write with "File too large", so the tool gets
    // the chance to clean up and report.
    const std::string full_disk = "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; ";
    const Case cases[] = {
        {"build: a picture missing", [&] { fs::remove(src / "pictures/39-picture-nb.png"); },
         "build " + src.str() + " " + out.str(), "", "39-picture-nb.png: cannot be read"},
        {"build: from an empty folder", [] {}, "build " + empty.str() + " " + out.str(), "",
         "questions.txt: cannot be read"},
        {"build: a directory in the place of picture.db",
         [&] {
             // A file can't take the place of a directory, so this output fails while the others
             // could be written. The new directory is part of the state that must survive.
             fs::remove(out / "picture.db");
             fs::create_directory(out / "picture.db");
         },
         "build " + src.str() + " " + out.str(), "", "picture.db: cannot be written"},
        {"build: the disk full", [] {}, "build " + src.str() + " " + out.str(), full_disk,
         ": cannot be written (File too large)"},
        // Every text file of the dump is larger than 1 KiB.
        {"dump: the disk full", [] {}, "dump " + data.str() + " " + out.str(),
         "trap '' XFSZ; ulimit -f 2; ", ": cannot be written (File too large)"},
        // The folders it made are taken away again.
        {"dump: the disk full, into a new folder", [] {},
         "dump " + data.str() + " " + out / "new/set", "trap '' XFSZ; ulimit -f 2; ",
         ": cannot be written (File too large)"},
        {"import: the disk full",
         [&] {
             // 400 questions make questions.txt larger than the 16 KiB that 32 blocks allow, while
             // the file for the single phrase stays below it.
             std::string csv = "question,answer,wrong1,wrong2,wrong3\n";
             for (int n = 0; n < 400; ++n)
                 csv += "Question number " + std::to_string(n) + "?,A,B,C,D\n";
             qdb::write_text(src / "q.csv", csv);
             qdb::write_text(src / "p.csv", "category,type,phrase\nART,TERM,still life\n");
         },
         "import -o " + out.str() + " " + src / "p.csv " + src / "q.csv",
         // questions.txt is 24 KiB and more, phrases.txt 4 KiB.
         "trap '' XFSZ; ulimit -f 32; ", "questions.txt: cannot be written (File too large)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out.path);
        fs::create_directories(out.path);
        old_files();
        // Runs after the old files are in place, because one case swaps an old file for a
        // directory, and before the snapshot, so that its change counts as the starting state.
        c.spoil();
        auto before = tree(out.path);
        std::string said;
        EXPECT_EQ(run(c.args, &said, c.prefix), 1) << said;
        EXPECT_NE(said.find(c.expect), std::string::npos) << said;
        EXPECT_NE(said.find("nothing written"), std::string::npos) << said;
        // Not a byte changed, and no temporary file left behind.
        EXPECT_EQ(tree(out.path), before);
        // One case removes a picture from src; writing the sources again keeps that from failing
        // the cases after it.
        write_sources(src.str(), qdb::kQuestionCount, qdb::kPhraseCount, qdb::kPictureCount);
    }
    // The same runs with room to write replace every old file.
    fs::remove_all(out.path);
    old_files();
    std::string said;
    // Without this run, a tool that never wrote anything would pass the cases above. The result
    // must equal the shared set, which was built from sources of the same make and counts.
    ASSERT_EQ(run("build " + src.str() + " " + out.str(), &said), 0) << said;
    for (const char* f : {"ques.db", "quesph.db", "fillin.db", "picture.ndx", "picture.db"})
        EXPECT_EQ(qdb::read_file(out / f), qdb::read_file(*good_ / f)) << f;
}

// Damaged PNG data must end in a SourceError whose text starts with the name passed in. Returning
// a picture fails the test, and so does any other exception, as it isn't caught here.
TEST(Pictures, ACorruptPngIsAMessage) {
    // A good PNG, then spoiled in the ways a broken file is: cut inside its
    // pixels, a checksum wrong, nothing but the signature.
    qdb::Bytes good = qdb::encode_picture_png(banded_picture(5));
    // Keeps the first n bytes; n must not exceed the size of the good PNG.
    auto cut = [&](std::size_t n) { return qdb::Bytes(good.begin(), good.begin() + n); };
    qdb::Bytes bad_crc = good;
    // XOR with a value other than zero is sure to change the byte, which storing a fixed value
    // would not be.
    bad_crc[good.size() / 2] ^= 0x55;
    // A PNG starts with an 8-byte signature, then 8 bytes of length and type for the header chunk.
    // Cutting at 20 therefore ends just after the 4 bytes of the width, and cutting at 8 leaves
    // the signature alone.
    const std::pair<const char*, qdb::Bytes> cases[] = {
        {"cut inside the pixels", cut(good.size() - 40)},
        {"cut in the header", cut(20)},
        {"a checksum wrong", bad_crc},
        {"the signature only", cut(8)},
        {"not a PNG", qdb::Bytes(100, 'x')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        try {
            qdb::decode_picture_png(bytes, "x.png", false);
            // Doesn't stop the loop, so the remaining cases are still tried.
            ADD_FAILURE() << "read as a picture";
        } catch (const qdb::SourceError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("x.png: ", 0), 0u) << e.what();
        }
    }
}
