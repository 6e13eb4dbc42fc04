// Data-file fuzzing: reproducible mutations of each data file the game reads
// (the five content files, the font file, playcfg.dat and hof.dat), each run
// through the driver far enough to use the file: a board deal and a few
// squares for the content files, the set-up form for playcfg.dat, the hall of
// fame for hof.dat. Whatever the bytes, the game must not crash, hang or
// touch memory outside a buffer; a file it cannot use gives its file error
// screen, which the script answers with a key other than Enter ("Aborting...").
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "robust_util.h"

namespace {

using namespace robust;

// One test case: bytes is the complete content that replaces the file, and name labels it in
// failures and kept cases.
struct mutation {
    std::string name;
    std::string bytes;
};

// ---- parsing the real files, to aim at their fields --------------------------

struct ndx_entry {
    // These are offsets into the index string, not copies, so inserting or removing bytes makes
    // those of later entries stale.
    size_t start, zero, len_at;  // code bytes at start, answer's zero byte, 2-byte length
};

// Splits the index into entries of two code bytes, an answer, a zero byte and a two-byte length.
// An entry at 0 with the answer "cat" has its zero byte at 5, its length at 6 and the next entry
// at 8. An entry without its whole length ends the parse and is left out.
std::vector<ndx_entry> parse_ndx(const std::string &b) {
    std::vector<ndx_entry> out;
    size_t i = 0;
    while (i + 2 < b.size()) {
        // The search starts after the two code bytes, so a zero code byte is not taken for the end
        // of the answer.
        size_t z = b.find('\0', i + 2);
        if (z == std::string::npos || z + 2 >= b.size()) break;
        out.push_back({i, z, z + 1});
        i = z + 3;
    }
    return out;
}

// Reads the length as a signed little-endian number: 2C 01 gives 300 and FF FF gives -1. The casts
// to uint8_t stop a byte of 0x80 or more from being sign-extended over the other one.
int ndx_length(const std::string &b, const ndx_entry &e) {
    return static_cast<int16_t>(static_cast<uint8_t>(b[e.len_at]) |
                                (static_cast<uint8_t>(b[e.len_at + 1]) << 8));
}

// The inverse of ndx_length. Going through uint16_t gives negative lengths their two's complement
// bytes, so -32768 is written as 00 80.
void set_ndx_length(std::string &b, const ndx_entry &e, int16_t len) {
    b[e.len_at] = static_cast<char>(static_cast<uint16_t>(len) & 0xFF);
    b[e.len_at + 1] = static_cast<char>(static_cast<uint16_t>(len) >> 8);
}

// Starts of the zero-terminated strings of a file (the question records have
// five each, the fill-in entries one each).
std::vector<size_t> string_ends(const std::string &b) {
    // The offsets collected are those of the zero bytes themselves. String i therefore starts at 0
    // for i = 0 and otherwise at out[i - 1] + 1, and inserting at out[i] lengthens string i.
    std::vector<size_t> out;
    for (size_t i = 0; i < b.size(); i++)
        if (b[i] == '\0') out.push_back(i);
    return out;
}

// ---- generic mutations -------------------------------------------------------

void add_truncations(std::vector<mutation> &m, const std::string &b, std::vector<size_t> lengths) {
    // A length that is not shorter than the file would cut nothing and is dropped, so callers may
    // pass offsets that fall at its end.
    for (size_t len : lengths)
        if (len < b.size()) m.push_back({"cut at " + std::to_string(len), b.substr(0, len)});
}

// Makes the given number of copies, each with 1 to 24 changes between from and to. The same seed
// gives the same copies, and the seed is part of the name so that a failure can be traced back.
void add_flips(std::vector<mutation> &m, const std::string &b, int cases, uint64_t seed,
               size_t from = 0, size_t to = std::string::npos) {
    // The default npos becomes the file's end here. An empty range is then skipped, so r.below is
    // not called with 0.
    if (to > b.size()) to = b.size();
    if (from >= to) return;
    rng r(seed);
    for (int c = 0; c < cases; c++) {
        std::string x = b;
        int n = r.range(1, 24);
        // XOR with a value from 1 to 255 always changes the byte it hits, though a second hit on
        // the same place can change it back.
        for (int k = 0; k < n; k++)
            x[from + r.below(static_cast<uint32_t>(to - from))] ^=
                static_cast<char>(r.range(1, 255));
        m.push_back({"flips " + std::to_string(c) + " (seed " + std::to_string(seed) + ")", x});
    }
}

std::string replace_all(std::string b, char from, char to) {
    for (auto &c : b)
        if (c == from) c = to;
    return b;
}

std::string random_bytes(uint64_t seed, size_t size) {
    // The seed is altered so that this stream starts from another value than the one add_flips
    // uses for the same seed.
    rng r(seed * 31 + 5);
    std::string x(size, ' ');
    for (auto &ch : x) ch = static_cast<char>(r.below(256));
    return x;
}

std::string map_bytes(std::string b, const std::function<char(char)> &f) {
    for (auto &c : b) c = f(c);
    return b;
}

// ---- the mutations of each file ----------------------------------------------

std::vector<mutation> question_mutations(const std::string &b, uint64_t seed) {
    // Expects a file of 485 records with five zero bytes each, because the offsets below index z
    // without a check.
    std::vector<mutation> m;
    auto z = string_ends(b);  // 5 per record
    // The offset just after record n is one past its fifth zero byte: for n = 1 that is z[4] + 1.
    // A file with fewer records gives its own size, which add_truncations then drops.
    auto after_records = [&](size_t n) { return z.size() >= 5 * n ? z[5 * n - 1] + 1 : b.size(); };
    m.push_back({"empty", ""});
    // The cuts fall inside a string, between strings, on record borders and a few bytes into a
    // record, with 79, 80 and 81 whole records around a count of 80.
    add_truncations(m, b,
                    {1, z[0] + 1, z[2] + 1, after_records(1), after_records(1) + 7,
                     after_records(79), after_records(80), after_records(81),
                     after_records(200) + 3, after_records(484), b.size() - 1});
    m.push_back({"no zero bytes", replace_all(b, '\0', 'Q')});
    m.push_back({"485 empty records", std::string(485 * 5, '\0')});
    {
        // The later place is lengthened first. An insertion moves everything behind it, so doing
        // z[0] first would make z[5 * 240 + 1] point into other text.
        std::string x = b;  // over-long strings in the first and a middle record
        x.insert(z[5 * 240 + 1], std::string(5000, 'r'));
        x.insert(z[0], std::string(3000, 'q'));
        m.push_back({"strings of thousands of bytes", x});
    }
    {
        std::string x = b;  // every string a little over its slot
        // Runs from the last string to the first, so the offsets still to be used stay valid while
        // the file grows.
        for (size_t i = z.size(); i-- > 0;) x.insert(z[i], std::string(41, 'w'));
        m.push_back({"every string 41 bytes over", x});
    }
    m.push_back({"letters with bit 7 set", map_bytes(b, [](char c) {
                     return isalpha(static_cast<unsigned char>(c)) ? static_cast<char>(c | 0x80)
                                                                   : c;
                 })});
    m.push_back({"control characters", map_bytes(b, [](char c) {
                     return c == ' ' ? '\x01' : c == 'e' ? '\x7f' : c;
                 })});
    add_flips(m, b, 3, seed);
    m.push_back({"random bytes", random_bytes(seed, 6000)});
    return m;
}

std::vector<mutation> ndx_mutations(const std::string &b, uint64_t seed) {
    std::vector<mutation> m;
    // Entry 0 is the title picture and the rest are board pictures. The cuts below use entry 39,
    // so the index must have at least 40 entries.
    auto e = parse_ndx(b);
    m.push_back({"empty", ""});
    add_truncations(m, b,
                    {1, 2, 3, e[0].zero, e[0].len_at + 1, e[1].start, e[2].start, e[2].len_at + 1,
                     e[10].start, e[39].start, b.size() - 1});
    // Zeroes one code byte at a time, so that a reader taking the first zero byte as the answer's
    // end meets both positions.
    for (int which : {0, 1}) {
        std::string x = b;
        x[e[0].start + which] = '\0';
        m.push_back({"title code byte " + std::to_string(which) + " zero", x});
    }
    {
        std::string x = b;
        for (const auto &en : e) x[en.start] = x[en.start + 1] = '\0';
        m.push_back({"every code byte zero", x});
    }
    // The pairs lie outside the digits, some just outside: '/' comes right before '0' and ':'
    // right after '9'. The name shows the codes as unsigned numbers, so 0xff reads 255.
    for (auto [cat, type] : std::vector<std::pair<char, char>>{
             {'z', '\xff'}, {'e', '~'}, {'/', ':'}, {'\x80', '\x01'}, {'\xff', '`'}}) {
        std::string x = b;
        for (const auto &en : e) x[en.start] = cat, x[en.start + 1] = type;
        m.push_back({"codes " + std::to_string(static_cast<uint8_t>(cat)) + "," +
                         std::to_string(static_cast<uint8_t>(type)),
                     x});
    }
    // Only the title's length changes, but picture starts are sums of the lengths before them, so
    // a wrong first length also shifts every later picture.
    for (int16_t len : {int16_t(32767), int16_t(-1), int16_t(-32768), int16_t(12801), int16_t(0),
                        int16_t(1), int16_t(4)}) {
        std::string x = b;
        set_ndx_length(x, e[0], len);
        m.push_back({"title length " + std::to_string(len), x});
    }
    // Starts at entry 1, so the title keeps its real length and the bad ones are met only after
    // it.
    for (int16_t len : {int16_t(32767), int16_t(-32768), int16_t(3)}) {
        std::string x = b;
        for (size_t i = 1; i < e.size(); i++) set_ndx_length(x, e[i], len);
        m.push_back({"board lengths " + std::to_string(len), x});
    }
    {
        std::string x = b;  // answers over 30 characters (and over the whole buffer)
        // Works backwards to keep the earlier offsets valid. Entries with an even number get 300
        // characters and the others 40.
        for (size_t i = e.size(); i-- > 0;) x.insert(e[i].zero, std::string(i % 2 ? 40 : 300, 'k'));
        m.push_back({"answers 40 and 300 characters over", x});
    }
    m.push_back({"no zero bytes", replace_all(b, '\0', 'n')});
    // Cuts just before the first zero byte, leaving two code bytes and an answer that nothing
    // ends.
    m.push_back({"answer running to the end", b.substr(0, e[0].zero)});
    add_flips(m, b, 3, seed);
    m.push_back({"random bytes", random_bytes(seed, 600)});
    return m;
}

std::vector<mutation> picture_db_mutations(const std::string &b, const std::string &ndx,
                                           uint64_t seed) {
    // Needs the real index as well, because picture.db has no marks between its records.
    std::vector<mutation> m;
    auto e = parse_ndx(ndx);
    std::vector<size_t> start;
    size_t off = 0;
    // Each picture starts where the one before it ends: lengths 300 and 200 put the first three at
    // 0, 300 and 500. The cast to size_t relies on the index holding no negative length.
    for (const auto &en : e) start.push_back(off), off += static_cast<size_t>(ndx_length(ndx, en));
    size_t len0 = static_cast<size_t>(ndx_length(ndx, e[0]));
    m.push_back({"empty", ""});
    add_truncations(m, b, {2, 4, 5, len0 / 2, len0, start[3] + 10, b.size() - 1});
    // Overwrites records first to last with a repeated pattern but keeps the first four bytes of
    // each, the palette, and the record's length. The pattern starts anew in each record, so a
    // two-byte pattern stays aligned even after a record of odd length.
    auto fill_records = [&](const std::string &name, size_t first, size_t last,
                            const std::string &pattern) {
        std::string x = b;
        for (size_t r = first; r <= last && r < e.size(); r++) {
            size_t len = static_cast<size_t>(ndx_length(ndx, e[r]));
            for (size_t i = 4; i < len && start[r] + i < x.size(); i++)
                x[start[r] + i] = pattern[(i - 4) % pattern.size()];
        }
        m.push_back({name, x});
    };
    // Going past 72,000 pixels takes 18 runs of 4095, which make 73,710.
    fill_records("title runs of 4095 (past 72,000 pixels)", 0, 0, "\x7f\xff");
    fill_records("every record runs of 4095", 0, e.size() - 1, "\x7f\xff");
    fill_records("every record short runs of 15, switching", 0, e.size() - 1, "\xff");
    fill_records("every record switch flags only", 0, e.size() - 1, "\x80");
    // Built with a count, because a "\0" literal would convert to an empty string and the pattern
    // index would then be taken modulo zero.
    fill_records("every record zero runs", 0, e.size() - 1, std::string(1, '\0'));
    fill_records("long then short runs", 0, e.size() - 1, "\x7f\xff\xff\x7f\x7f");
    {
        std::string x = b;
        for (size_t r = 0; r < e.size(); r++)
            for (size_t i = 0; i < 4 && start[r] + i < x.size(); i++) x[start[r] + i] = '\xff';
        m.push_back({"palettes 0xff", x});
    }
    // Three cases change only the title record, which every run with this script gets to first;
    // the next two may hit any record.
    add_flips(m, b, 3, seed, 0, len0);
    add_flips(m, b, 2, seed + 1);
    m.push_back({"random bytes", random_bytes(seed, 40000)});
    return m;
}

std::vector<mutation> fillin_mutations(const std::string &b, uint64_t seed) {
    // An entry is two code bytes, a phrase and a zero byte. The cuts use z[98], so at least 99
    // entries are needed.
    std::vector<mutation> m;
    auto z = string_ends(b);
    m.push_back({"empty", ""});
    add_truncations(
        m, b, {1, 2, 3, z[0], z[0] + 1, z[0] + 3, z[19] + 1, z[20] + 1, z[98] + 1, b.size() - 1});
    {
        std::string x = b;
        // Every third phrase, starting with the first, grows by 2000 letters and the others by 33.
        // Going backwards keeps the offsets valid.
        for (size_t i = z.size(); i-- > 0;) x.insert(z[i], std::string(i % 3 ? 33 : 2000, 'm'));
        m.push_back({"phrases of 33 to 2000 letters", x});
    }
    m.push_back({"upper case", map_bytes(b, [](char c) {
                     return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
                 })});
    m.push_back({"letters with bit 7 set", map_bytes(b, [](char c) {
                     return c >= 'a' && c <= 'z' ? static_cast<char>(c | 0x80) : c;
                 })});
    // The backquote is the character just before 'a' and '{' the one just after 'z', so a letter
    // test that is off by one at either end takes them for letters.
    m.push_back({"letters next to a-z", map_bytes(b, [](char c) {
                     return c == 'a' ? '`' : c == 'z' || c == 'e' ? '{' : c == 'o' ? '\x7f' : c;
                 })});
    m.push_back(
        {"no letters", map_bytes(b, [](char c) { return c >= 'a' && c <= 'z' ? '5' : c; })});
    {
        // map_bytes keeps the length, so z still fits the changed copy. The q goes to the end of
        // phrase 50, counted from 0, and a search for a phrase with a letter has to get that far.
        std::string x = map_bytes(b, [](char c) { return c >= 'a' && c <= 'z' ? ' ' : c; });
        x.insert(z[50], "q");  // one phrase with a letter, far in
        m.push_back({"one phrase with a letter", x});
    }
    {
        std::string x = b;
        x[0] = '\0';
        m.push_back({"first code byte zero", x});
        std::string y = b;
        // Entry i starts at 0 for i = 0 and otherwise one past the zero byte before it. The
        // offsets come from b, so the zeros written to y do not move the later starts.
        for (size_t i = 0; i < z.size(); i++)
            y[i == 0 ? 0 : z[i - 1] + 1] = y[(i == 0 ? 0 : z[i - 1] + 1) + 1] = '\0';
        m.push_back({"every code byte zero", y});
    }
    {
        std::string x = b;
        for (size_t i = 0; i < z.size(); i++) {
            size_t s = i == 0 ? 0 : z[i - 1] + 1;
            // Entries alternate between two bad pairs, and in each pair one byte is 0x80 or above,
            // which is negative where char is signed.
            x[s] = i % 2 ? 'z' : '\xff';
            x[s + 1] = i % 2 ? '\x80' : '~';
        }
        m.push_back({"codes outside the tables", x});
    }
    m.push_back({"no zero bytes", replace_all(b, '\0', 'p')});
    add_flips(m, b, 3, seed);
    m.push_back({"random bytes", random_bytes(seed, 2000)});
    return m;
}

std::vector<mutation> font_mutations(const std::string &b, uint64_t seed) {
    // Bytes 8 and 9 hold the first character and the character count, so the cuts fall just before
    // and just after them.
    std::vector<mutation> m;
    m.push_back({"empty", ""});
    add_truncations(m, b, {8, 10, b.size() - 1});
    for (auto [first, count] : std::vector<std::pair<char, char>>{{'\0', '\xff'}, {'~', '_'}}) {
        std::string x = b;
        x[8] = first, x[9] = count;
        m.push_back({"header " + std::to_string(static_cast<uint8_t>(first)) + "," +
                         std::to_string(static_cast<uint8_t>(count)),
                     x});
    }
    // Two cases aim at the header and the first glyph bytes, and the last one leaves the first ten
    // bytes alone.
    add_flips(m, b, 2, seed, 0, 12);
    add_flips(m, b, 1, seed + 1, 10);  // glyphs only: any bits make a font
    return m;
}

std::vector<mutation> playcfg_mutations(uint64_t seed) {
    std::vector<mutation> m;
    // Pads or cuts to the 44 bytes of a saved form: four for the two numbers and ten for each of
    // four names.
    auto form = [](const std::string &s) {
        std::string x = s;
        x.resize(44, ' ');
        return x;
    };
    m.push_back({"empty", ""});
    // The cuts fall within the numbers, right after them (4), one byte into a name (5), after the
    // first name (14) and one byte short of the whole (43).
    for (size_t len : {1, 3, 4, 5, 14, 43})
        m.push_back(
            {"valid form cut at " + std::to_string(len), form("2 2 Ann       Bob").substr(0, len)});
    m.push_back({"45 bytes", form("1 1 Ann") + "9"});
    m.push_back({"1000 bytes", form("1 1 Ann") + std::string(956, 'Z')});
    m.push_back({"all zero", std::string(44, '\0')});
    m.push_back({"all 0xff", std::string(44, '\xff')});
    m.push_back({"numbers 99 and 00", form("9900Ann")});
    m.push_back({"numbers of letters", form("Az~!Ann")});
    // The literal is split because a hex escape takes in every hex digit that follows, and the A
    // of "Ann" is one.
    m.push_back({"numbers of bytes 0xff", form("\xff\xff\xff\xff"
                                               "Ann")});
    m.push_back({"names of high bytes", form("1 1 \x80\x81\xfe\xff\x90\xa0\xb0\xc0\xd0\xe0"
                                             "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff")});
    static const char control[] = "1 1 \x01\x02\x07\x08\x09\x0a\x0d\x1b\x1f\x7f";
    m.push_back({"names of control bytes", form(std::string(control, sizeof control - 1))});
    // An array with sizeof keeps the zero bytes inside the text, where a conversion from a plain
    // literal would stop at the first. The - 1 drops the literal's own closing zero.
    static const char zeros[] = "1 1 \0Ann\0\0\0\0\0\0  \0\0\0\0\0\0\0\0\0Bob";
    m.push_back({"names with zero bytes", form(std::string(zeros, sizeof zeros - 1))});
    m.push_back({"four full names", form("1 1 ABCDEFGHIJklmnopqrstUVWXYZABCD0123456789")});
    rng r(seed);
    for (int c = 0; c < 4; c++) {
        std::string x(44, ' ');
        for (auto &ch : x) ch = static_cast<char>(r.below(256));
        // Odd cases get valid numbers back, so that only the names are random.
        if (c % 2) x.replace(0, 4, "1 1 ");
        m.push_back({"random bytes " + std::to_string(c), x});
    }
    return m;
}

// A hall of fame as the game writes it: both tables full.
std::string full_hof() {
    // A record is the name, a zero byte and a four-byte little-endian value. The values fall from
    // row to row, from 987650 to 98765 in the first table and from 12340 to 1234 in the second.
    // Rows 0, 3, 6 and 9 have names of ten letters.
    std::string b;
    for (int t = 0; t < 2; t++)
        for (int row = 0; row < 10; row++) {
            std::string name = row % 3 ? "Player" + std::to_string(row) : "Tenletters";
            b += name;
            b += '\0';
            int32_t v = (10 - row) * (t ? 1234 : 98765);
            for (int k = 0; k < 4; k++)
                b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        }
    return b;
}

// Writes the same record 20 times, enough for both tables of ten. The shift works on an unsigned
// copy, so negative values give their two's complement bytes.
std::string hof_of_values(int32_t v, const std::string &name) {
    std::string b;
    for (int i = 0; i < 20; i++) {
        b += name;
        b += '\0';
        for (int k = 0; k < 4; k++)
            b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
    }
    return b;
}

std::vector<mutation> hof_mutations(uint64_t seed) {
    std::vector<mutation> m;
    std::string b = full_hof();
    m.push_back({"empty", ""});
    m.push_back({"full tables", b});
    // The first record is 10 + 1 + 4 = 15 bytes, so these cuts fall before its zero byte (10),
    // after it (11), inside the value (12) and at the record's end (15).
    add_truncations(m, b, {1, 10, 11, 12, 15, 50, b.size() / 2 + 1, b.size() - 1});
    for (int32_t v : {INT_MIN, -1, INT_MAX, 100000000, -99999999, 99999999})
        m.push_back({"values " + std::to_string(v), hof_of_values(v, "Val")});
    // replace_all also turns the zero bytes within the value 5 into x, so the file has none at
    // all.
    m.push_back({"names of 11 bytes without a zero byte",
                 replace_all(hof_of_values(5, "ElevenBytes"), '\0', 'x')});
    m.push_back({"names of 40 bytes", hof_of_values(7, std::string(40, 'L'))});
    m.push_back({"names of high bytes", hof_of_values(9, "\x80\xff\xfe\x90")});
    m.push_back({"all 0xff", std::string(300, '\xff')});
    m.push_back({"5000 bytes", b + std::string(5000 - b.size(), 'A')});
    m.push_back({"no zero bytes", replace_all(b, '\0', 'N')});
    add_flips(m, b, 3, seed);
    rng r(seed + 7);
    for (int c = 0; c < 2; c++) {
        std::string x(static_cast<size_t>(r.range(1, 320)), ' ');
        for (auto &ch : x) ch = static_cast<char>(r.below(256));
        m.push_back({"random bytes " + std::to_string(c), x});
    }
    return m;
}

// ---- the runs ----------------------------------------------------------------

// Title cut short, a small game typed into the form, then random play.
std::string content_script(uint64_t seed) {
    rng r(seed);
    return "Space\nwait 3000\n" + form_script(2, 2, {"Ann"}) + random_keys(r, 50);
}

// Title cut short, the saved form confirmed as it stands, random play.
std::string playcfg_script(uint64_t seed) {
    rng r(seed);
    return "Space\nwait 3000\nEnter\ny\n" + random_keys(r, 60);
}

// A game of one square played to the hall of fame, then Esc at its prompt.
std::string hof_script() {
    // Walks the cursor over squares 41 to 65 and presses x on each. Rows are ten squares long, so
    // at 51 and 61 it goes Down and nine times Left, and otherwise once Right. The waits of 31
    // seconds outlast both the 20-second question clock and the 30-second puzzle clock.
    std::string s = "Space\nwait 3000\n" + form_script(1, 1, {"Ann"});
    for (int i = 0; i < 12; i++) s += "wait 500\nn\n";
    s += "Left\nLeft\nLeft\nLeft\n";
    for (int sq = 41; sq <= 65; sq++) {
        if (sq != 41) {
            if (sq % 10 == 1) {
                s += "Down\n";
                for (int i = 0; i < 9; i++) s += "Left\n";
            } else {
                s += "Right\n";
            }
        }
        s += "x\n";
    }
    return s + "y\nwait 31000\nEnter\nwait 31000\nEnter\nwait 3000\nEsc\n";
}

// mutations is a function and not a list, so that a target can be named and picked without reading
// any data file.
struct fuzz_target {
    std::string file;  // the file mutated
    std::function<std::vector<mutation>()> mutations;
    std::function<std::string(uint64_t)> script;
    bool speech = true;
    std::string must_reach;  // a text every clean run with a usable file shows ("" for none)
};

// The position in this list is the test parameter and also enters the seeds, so new targets belong
// at the end and the range at the bottom must grow with them. The lambdas hold d by reference and
// run after this function has returned, so real_data() must refer to a map that lives on.
std::vector<fuzz_target> targets() {
    const auto &d = real_data();
    return {
        {"ques.db", [&] { return question_mutations(d.at("ques.db"), 101); }, content_script, true,
         ""},
        {"quesph.db", [&] { return question_mutations(d.at("quesph.db"), 202); }, content_script,
         true, ""},
        {"picture.ndx", [&] { return ndx_mutations(d.at("picture.ndx"), 303); }, content_script,
         true, ""},
        {"picture.db",
         [&] { return picture_db_mutations(d.at("picture.db"), d.at("picture.ndx"), 404); },
         content_script, true, ""},
        {"fillin.db", [&] { return fillin_mutations(d.at("fillin.db"), 505); }, content_script,
         true, ""},
        {"EGAVGA.BGI", [&] { return font_mutations(d.at("EGAVGA.BGI"), 606); }, content_script,
         false, ""},
        {"playcfg.dat", [] { return playcfg_mutations(707); }, playcfg_script, true, ""},
        {"hof.dat", [] { return hof_mutations(808); }, [](uint64_t) { return hof_script(); }, false,
         "Quadrelle(tm) Hall of Fame"},
    };
}

class DataFuzz : public ::testing::TestWithParam<int> {};

// Runs the driver once for each mutation. A fault is recorded without ending the loop, so one run
// of the test reports every bad case of its file.
TEST_P(DataFuzz, AnyContentNeverCrashesOrHangs) {
    if (!have_real_data()) GTEST_SKIP() << "no real data in data/";
    fuzz_target t = targets()[static_cast<size_t>(GetParam())];
    auto muts = t.mutations();
    int n = 0, aborted = 0, boards = 0, questions = 0;
    bool verbose = getenv("QUADREL_ROBUST_VERBOSE") != nullptr;
    for (const auto &mu : muts) {
        std::string label = t.file + ": " + mu.name;
        // The other files stay as they are, so a fault can be put down to the one that was
        // mutated.
        std::map<std::string, std::string> files = real_data();
        files[t.file] = mu.bytes;
        // Target 3, case 5 gets 1000 + 300 + 5 = 1305. Seeds stay distinct between targets while
        // each has at most 100 cases, and a mutation inserted in the middle gives all later ones
        // new seeds.
        uint64_t seed = 1000 + static_cast<uint64_t>(GetParam()) * 100 + static_cast<uint64_t>(n++);
        headless_options o;
        o.files = files;
        o.bgi = false;
        o.seed = static_cast<uint32_t>(seed);
        o.speech = t.speech;
        o.script = t.script(seed);
        o.max_ms = 900000;
        o.timeout_s = 30;
        headless_result r = run_headless(o);
        std::string fault = run_fault(r);
        if (!fault.empty()) {
            // These arguments repeat the options set above and must be changed along with them, or
            // the kept case would not run the same way.
            std::vector<std::string> args = {"--seed", std::to_string(seed), "--max-ms", "900000"};
            if (t.speech) args.push_back("--speech");
            ADD_FAILURE() << label << ": " << fault
                          << "\nreproduce: " << keep_case(label, files, o.script, args);
            continue;
        }
        // Stopping at the file error screen is an accepted outcome, so it is counted and not
        // reported as a failure.
        bool abort = r.out.find("Aborting...") != std::string::npos;
        // The prompt is drawn once in white and once more to erase it, so two texts make one
        // question. One that is still on the screen at the end is rounded away.
        size_t asked = r.texts("Is the above answer correct (Y/N)?").size() / 2;
        aborted += abort;
        boards += r.has_text("Setting up game board #");
        questions += static_cast<int>(asked);
        if (getenv("QUADREL_ROBUST_KEEP")) keep_case(label, files, o.script, {});
        if (verbose)
            std::cout << "[ fuzz     ] " << label << ": "
                      << (abort ? "aborted (" + r.out.substr(0, r.out.find('\n')) + "), " : "")
                      << asked << " questions, end "
                      << (r.end_reason().empty() ? "exit" : r.end_reason()) << "\n";
        // Checked for every run without a fault, also one that aborted. Only hof.dat sets a text,
        // so whatever that file holds, the game must still get to the hall of fame.
        if (!t.must_reach.empty()) {
            EXPECT_TRUE(r.has_text(t.must_reach)) << label;
        }
    }
    std::cout << "[ fuzz     ] " << t.file << ": " << muts.size() << " cases, " << aborted
              << " ended at a file error screen, " << boards << " reached a board, " << questions
              << " questions asked\n";
}

// GoogleTest allows only letters, digits and underscores in parameter names, so "ques.db" becomes
// "ques_db". This also runs when there is no real data, which works because targets() looks up
// files only inside its lambdas.
std::string target_name(const ::testing::TestParamInfo<int> &info) {
    std::string n = targets()[static_cast<size_t>(info.param)].file;
    for (auto &c : n)
        if (c == '.') c = '_';
    return n;
}

// Range leaves out its upper end, so this gives 0 to 7, one for each entry of targets().
INSTANTIATE_TEST_SUITE_P(Files, DataFuzz, ::testing::Range(0, 8), target_name);

}  // namespace
