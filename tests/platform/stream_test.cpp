// The game stream: the one list of the seam's inputs against platform.h, and
// the stream's bytes written and read back (in any chunks), repeated,
// cut short, damaged.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/seam_inputs.h"
#include "platform/common/stream_bytes.h"
#include "support/headless_run.h"

namespace {

// ---- the seam's inputs, named once ---------------------------------------------

std::string platform_header() {
    // A file that cannot be opened gives an empty string, which the tests notice when they look
    // for the headings.
    std::ifstream f(quadrel_source_dir() + "/src/platform/platform.h");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// These two headings in platform.h mark where the group starts and stops; a change of wording
// there has to be made here too.
const char READS[] = "What the game reads from the machine";
const char ASKS[] = "What the game asks of the machine";

// The calls declared in the group of what the game reads (comments left out).
std::set<std::string> calls_read(const std::string &header) {
    size_t from = header.find(READS), to = header.find(ASKS);
    // The placeholder is no listed call, so a lost heading shows up in unlisted() instead of
    // passing as an empty group.
    if (from == std::string::npos || to == std::string::npos) return {"(no group)"};
    // Comments go first, since one that mentions a call with its parenthesis would otherwise count
    // as a declaration.
    std::string group =
        std::regex_replace(header.substr(from, to - from), std::regex("//[^\n]*"), "");
    std::set<std::string> calls;
    // The parenthesis must follow the name, so a plat_ type or constant is not taken for a call;
    // the first capture is the bare name.
    std::regex call("\\b(plat_[a-z0-9_]+)\\s*\\(");
    for (std::sregex_iterator i(group.begin(), group.end(), call), end; i != end; ++i)
        calls.insert((*i)[1]);
    return calls;
}

// Expands both lists with macros that keep just the call's name as text, so they are compared with
// the header by spelling.
std::set<std::string> listed() {
    std::set<std::string> names;
#define NAME_INPUT(call, tag, words) names.insert(#call);
#define NAME_OTHER(call, why) names.insert(#call);
    QUADREL_SEAM_INPUTS(NAME_INPUT)
    QUADREL_SEAM_NOT_INPUTS(NAME_OTHER)
#undef NAME_INPUT
#undef NAME_OTHER
    return names;
}

// Puts a blank after each missing name, the last one included; an empty result means the whole
// group is covered.
std::string unlisted(const std::string &header) {
    std::set<std::string> names = listed();
    std::string missing;
    for (const std::string &c : calls_read(header))
        if (!names.count(c)) missing += c + " ";
    return missing;
}

TEST(SeamInputs, EveryCallOfWhatTheGameReadsIsInTheList) {
    std::string header = platform_header();
    ASSERT_NE(header.find(READS), std::string::npos);
    // Guards the next check: if the pattern stopped matching, there would be no calls to miss and
    // the comparison would pass for nothing.
    EXPECT_GE(calls_read(header).size(), 15u);
    EXPECT_EQ(unlisted(header), "") << "add each to QUADREL_SEAM_INPUTS (with a stream tag) or "
                                       "QUADREL_SEAM_NOT_INPUTS (platform/common/seam_inputs.h)";
    // And nothing listed is gone from the seam.
    for (const std::string &name : listed())
        EXPECT_NE(header.find(name + "("), std::string::npos) << name << " is not in platform.h";
}

// Shows that the check above can fail, by adding a made-up call to a copy of the header.
TEST(SeamInputs, AnInputAddedToTheSeamAloneIsCaught) {
    std::string header = platform_header();
    // This heading has to lie inside the group the game reads, or the inserted call would not be
    // looked at.
    size_t at = header.find("// ---- file contents");
    ASSERT_NE(at, std::string::npos);
    header.insert(at, "// The battery's charge.\nint plat_battery_percent(int cell);\n");
    EXPECT_EQ(unlisted(header), "plat_battery_percent ");
}

// The set drops duplicates while n counts each tag added, so one shared tag leaves the set one
// smaller than n.
TEST(SeamInputs, EachInputHasATagOfItsOwn) {
    // The stream's own records come first, because an input may not reuse their tags either.
    std::set<int> tags = {stream_tag::tick,   stream_tag::turn,  stream_tag::end,
                          stream_tag::repeat, stream_tag::clock, stream_tag::brk};
    size_t n = tags.size();
#define TAG_OF(call, tag, words) \
    tags.insert(tag);            \
    n++;
    QUADREL_SEAM_INPUTS(TAG_OF)
#undef TAG_OF
    EXPECT_EQ(tags.size(), n) << "two records share a tag";
}

// ---- the stream's bytes ------------------------------------------------------------

// Every kind of record, the clock moving between some.
std::vector<uint8_t> sample_stream(std::vector<stream_record> *expected) {
    // Each record written to w is matched by one in expected, in the same order; an added record
    // needs both.
    stream_writer w;
    // The lengths of these two strings, 10 and 5, are part of SAMPLE_HEADER and must change
    // together with it.
    w.header("1.0.0+test", "set-a");
    // The pointer returned is into the vector and may dangle after the next call, so the extra
    // fields are filled in at once.
    auto expect = [&](uint8_t tag, uint64_t at, uint64_t value = 0, uint32_t extra = 0) {
        stream_record r;
        r.tag = tag;
        r.at = at;
        r.value = value;
        r.extra = extra;
        expected->push_back(r);
        return &expected->back();
    };
    w.clock(0);
    w.put_seed(true, 0xDEADBEEF);
    expect(stream_tag::plat_seed_override, 0, 0xDEADBEEF, 1);
    // A negative time travels as its 32 bits: -5 reads back as 4294967291, not sign-extended to 64
    // bits.
    w.put_u32(stream_tag::plat_time, uint32_t(-5));
    expect(stream_tag::plat_time, 0, uint32_t(-5));
    // Holds 0 and 255 so that contents treated as text, or cut at a null, would be noticed.
    const uint8_t file[] = {0, 1, 2, 255, 'x'};
    w.put_file("ques.db", file, sizeof file, true);
    stream_record *f = expect(stream_tag::plat_fopen, 0);
    f->name = "ques.db";
    f->ok = true;
    f->bytes.assign(file, file + sizeof file);
    // A file that could not be opened is recorded as well, with ok false and no bytes.
    w.put_file("hof.dat", nullptr, 0, false);
    expect(stream_tag::plat_fopen, 0)->name = "hof.dat";
    // Tag, value and clock step are the same each time, so the writer can fold the run; the reader
    // must still hand out 300 records with times 1 to 300.
    for (uint64_t t = 1; t <= 300; t++) {  // a key test that finds nothing, each a ms on
        w.clock(t);
        w.put_byte(stream_tag::plat_kbhit, 0);
        expect(stream_tag::plat_kbhit, t, 0);
    }
    // A step of 55 ms instead of 1, followed by a different record, ends the run.
    w.clock(355);
    w.put(stream_tag::tick);
    expect(stream_tag::tick, 355);
    w.put_byte(stream_tag::plat_kbhit, 1);
    expect(stream_tag::plat_kbhit, 355, 1);
    w.put_byte(stream_tag::plat_getch, 0x1B);
    expect(stream_tag::plat_getch, 355, 0x1B);
    // A jump this large makes the clock's number take several bytes, which small chunks then
    // split.
    w.clock(1u << 30);
    w.put(stream_tag::plat_millis);
    expect(stream_tag::plat_millis, 1u << 30);
    w.put_varint(stream_tag::plat_answer_clock_ms, 1500);
    expect(stream_tag::plat_answer_clock_ms, 1u << 30, 1500);
    w.put_turn(7, 0x12345678);
    expect(stream_tag::turn, 1u << 30, 7, 0x12345678);
    w.put(stream_tag::plat_delay);
    expect(stream_tag::plat_delay, 1u << 30);
    w.put(stream_tag::brk);
    expect(stream_tag::brk, 1u << 30);
    w.put_end(0, "exit");
    expect(stream_tag::end, 1u << 30)->name = "exit";
    return w.take();
}

// Reads a whole stream fed in chunks of size step; the records up to the
// first that is not ok, and that result.
stream_reader::result read_all(const std::vector<uint8_t> &bytes, size_t step,
                               std::vector<stream_record> *got, std::string *error = nullptr) {
    // Feeds the reader just when it asks for more, so each chunk boundary is a place where it must
    // stop and resume. Returns ok once the end record is read, need_more when the bytes run out
    // first, or bad with the reader's error.
    stream_reader r;
    size_t fed = 0;
    bool header = false;
    for (;;) {
        stream_reader::result res;
        // The header must be read whole before the first record; until then each new chunk tries
        // it again.
        if (!header) {
            std::string build, set;
            res = r.header(&build, &set);
            if (res == stream_reader::ok) header = true;
        } else {
            stream_record rec;
            res = r.next(&rec);
            if (res == stream_reader::ok) got->push_back(rec);
        }
        if (res == stream_reader::bad) {
            if (error) *error = r.error();
            return res;
        }
        if (res == stream_reader::need_more) {
            if (fed == bytes.size()) return res;
            // The last chunk may be shorter than step. A step of 0 would feed nothing and loop for
            // ever.
            size_t n = std::min(step, bytes.size() - fed);
            r.feed(bytes.data() + fed, n);
            fed += n;
        }
        // Stops at the end record, so bytes after it are not looked at.
        if (!got->empty() && got->back().tag == stream_tag::end) return stream_reader::ok;
    }
}

TEST(StreamBytes, EveryRecordReadsBackInAnyChunks) {
    std::vector<stream_record> want;
    std::vector<uint8_t> bytes = sample_stream(&want);
    // The 300 empty key tests are one record and its repeat.
    EXPECT_LT(bytes.size(), 120u);
    // Chunks of one byte split every field longer than that; the last size gives the whole stream
    // at once.
    for (size_t step : {size_t(1), size_t(3), size_t(64), bytes.size()}) {
        SCOPED_TRACE(step);
        std::vector<stream_record> got;
        ASSERT_EQ(read_all(bytes, step, &got), stream_reader::ok);
        // Has to be an ASSERT, since the loop below indexes want by the length of got.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].tag, want[i].tag);
            EXPECT_EQ(got[i].at, want[i].at);
            EXPECT_EQ(got[i].value, want[i].value);
            EXPECT_EQ(got[i].extra, want[i].extra);
            EXPECT_EQ(got[i].name, want[i].name);
            EXPECT_EQ(got[i].ok, want[i].ok);
            EXPECT_EQ(got[i].bytes, want[i].bytes);
        }
    }
}

TEST(StreamBytes, CutShortItWaitsForMoreAndNeverMisreads) {
    std::vector<stream_record> want;
    std::vector<uint8_t> bytes = sample_stream(&want);
    // Tries every shorter length, from nothing at all to one byte missing. None may be called bad,
    // and none may reach the end record.
    for (size_t n = 0; n < bytes.size(); n++) {
        std::vector<stream_record> got;
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        ASSERT_EQ(read_all(cut, 5, &got), stream_reader::need_more) << n;
        // Records complete before the cut must already carry their right times.
        for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].at, want[i].at) << n;
    }
}

// The header's build is compared by the player; every byte after it is
// under a check.
constexpr size_t SAMPLE_HEADER = 6 + 1 + 10 + 1 + 5;

TEST(StreamBytes, AnyFlippedByteAfterTheHeaderIsFoundBeforeTheEnd) {
    std::vector<stream_record> want;
    std::vector<uint8_t> bytes = sample_stream(&want);
    // Starts at offset 23, the first byte after the header: 6 + 1 + 10 + 1 + 5.
    for (size_t at = SAMPLE_HEADER; at < bytes.size(); at++)
        for (uint8_t bit : {uint8_t(0x01), uint8_t(0x80)}) {
            std::vector<uint8_t> bad = bytes;
            bad[at] ^= bit;
            std::vector<stream_record> got;
            // Damage may be reported as bad or leave the reader waiting for more, as when a length
            // grows; either will do, so long as the stream is not accepted.
            EXPECT_NE(read_all(bad, bad.size(), &got), stream_reader::ok) << at;
        }
}

TEST(StreamBytes, WhatIsNoStreamIsToldPlainly) {
    std::vector<stream_record> want;
    std::vector<uint8_t> good = sample_stream(&want);
    size_t body = SAMPLE_HEADER;
    // Puts the tail behind a good header, so the error comes from the record under test and not
    // from the header.
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> b(good.begin(), good.begin() + long(body));
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    // Variable-length numbers carry 7 bits a byte. The repeat FF FF FF 7F is 28 one bits, or
    // 268435455 times; the clock's ten bytes hold 70 one bits, too many for 64.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *says;
    } cases[] = {
        {"another file", {'P', 'K', 3, 4, 0, 0, 0, 0}, "no game stream"},
        {"a later version", {'Q', 'D', 'S', 'T', 2, 0, 0, 0}, "version 2"},
        {"an unknown record", with({0x7F}), "unknown record 0x7F"},
        {"a repeat of nothing", with({stream_tag::repeat, 3}), "a repeat of nothing"},
        {"a repeat out of range",
         with({stream_tag::tick, stream_tag::repeat, 0xFF, 0xFF, 0xFF, 0x7F}),
         "a repeat out of range"},
        {"a clock past 64 bits",
         with({stream_tag::clock, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1}),
         "out of range"},
        {"a yes that is neither", with({stream_tag::plat_kbhit, 2}), "neither"},
        {"a file repeated",
         with({stream_tag::plat_fopen, 1, 'a', 0, 0, 0, 0, stream_tag::repeat, 9}),
         "a repeat of a file"},
        {"a file of 4 GiB", with({stream_tag::plat_fopen, 1, 'a', 0xFE, 0xFF, 0xFF, 0xFF}),
         "bytes"},
        {"a wrong check", with({stream_tag::turn, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}),
         "not the ones written"},
    };
    // Each case is fed whole and must come back bad, not need_more: the reader has to refuse it
    // from these few bytes. The message is matched by a fragment, so its other words may change.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<stream_record> got;
        std::string error;
        ASSERT_EQ(read_all(c.bytes, c.bytes.size(), &got, &error), stream_reader::bad);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}  // namespace
