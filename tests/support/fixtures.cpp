// Fixture data files for tests (see fixtures.h).
#include "support/fixtures.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace {

// Makes every fixture record from its number alone, so a test can work out what a file holds
// without reading it. The fixture_ functions give the texts, codes and colours; the record
// builders turn them into bytes, and write_fixtures joins those into files. fixture_file_map runs
// write_fixtures in a temporary directory and reads the result back. fixture_keys_for uses the
// same texts to answer the game's prompts, so changing a text or formula changes the files and the
// expected answers together. The end of a game is remembered only in the caller's ended flag.
const char CATEGORY_CODES[] = "0123456789abcd";  // 14 categories
const char TYPE_CODES[] = "0123456789a";         // 11 answer types
const char *const CATEGORY_NAMES[14] = {
    "CUISINE", "SCIENCE",   "CINEMA",    "SPORTS",  "LITERATURE", "MUSIC",      "RELIGION",
    "LEISURE", "MYTHOLOGY", "GEOGRAPHY", "HISTORY", "NATURE",     "TELEVISION", "ART"};
const char *const TYPE_NAMES[11] = {"TERM",   "PERSON",    "PLACE",  "OBJECT", "PHRASE", "TITLE",
                                    "ANIMAL", "CHARACTER", "ARTIST", "EVENT",  "FIELD"};

// Counts in base 26 with a as zero: 27 gives "bb". The names repeat from 676 on.
std::string two_letters(int n) {
    std::string s;
    s += static_cast<char>('a' + (n / 26) % 26);
    s += static_cast<char>('a' + n % 26);
    return s;
}

void put_string(bytes &out, const std::string &s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

bytes tile_picture_record(int n) {
    uint8_t palette[8];
    // Eight neighbouring numbers modulo 15 are all different, so the eight palette entries of one
    // picture never share a colour, and adding 1 keeps 0 out.
    for (int i = 0; i < 8; ++i) palette[i] = static_cast<uint8_t>(1 + (n + i) % 15);
    bytes runs;
    // One run for each tile, 100 times 720 making the same 72000 pixels as plain_picture_record.
    // Tile k, from 0, uses entry k % 8, which fixture_tile_colour must follow.
    for (int k = 0; k < 100; ++k) {
        bytes r = long_run(720, k % 8);
        runs.insert(runs.end(), r.begin(), r.end());
    }
    return picture_record(palette, runs);
}

}  // namespace

// ---- what the full set holds ------------------------------------------------

std::string fixture_question(int n) { return "Question " + std::to_string(n) + "?"; }

std::string fixture_answer(int n, int candidate) {
    if (candidate == 0) return "Right " + std::to_string(n);
    // Candidate 1 gets the letter a, so record 7 has "Wrong 7a", "Wrong 7b" and "Wrong 7c".
    return "Wrong " + std::to_string(n) + static_cast<char>('a' + candidate - 1);
}

std::string fixture_question_speech(int n) { return "Say question " + std::to_string(n); }

std::string fixture_answer_speech(int n, int candidate) {
    if (candidate == 0) return "say right " + std::to_string(n);
    return "say wrong " + std::to_string(n) + static_cast<char>('a' + candidate - 1);
}

int fixture_question_number(const std::string &text) {
    // Tries only the 485 records of the full set; a question from a longer ques.db gives -1.
    for (int n = 0; n < 485; ++n)
        if (text == fixture_question(n)) return n;
    return -1;
}

int fixture_answer_candidate(int n, const std::string &text) {
    for (int c = 0; c < 4; ++c)
        if (text == fixture_answer(n, c)) return c;
    return -1;
}

std::string fixture_picture_answer(int n) { return "picture " + two_letters(n); }
char fixture_picture_category(int n) { return CATEGORY_CODES[n % 14]; }
char fixture_picture_type(int n) { return TYPE_CODES[n % 11]; }
int fixture_picture_colour(int n) { return 1 + n % 15; }
// Squares count from 1, the palette from 0: square 10 of picture 20 uses entry 1, and 1 + 21 % 15
// is colour 7.
int fixture_tile_colour(int n, int square) { return 1 + (n + (square - 1) % 8) % 15; }

std::string fixture_fillin_phrase(int n) { return "fill " + two_letters(n); }
// Runs backwards through the codes, so entry 0 has d and entry 13 has 0, unlike the picture of the
// same number.
char fixture_fillin_category(int n) { return CATEGORY_CODES[13 - n % 14]; }
char fixture_fillin_type(int n) { return TYPE_CODES[10 - n % 11]; }

std::string fixture_category_name(char code) {
    for (int i = 0; i < 14; ++i)
        if (CATEGORY_CODES[i] == code) return CATEGORY_NAMES[i];
    return "";
}

std::string fixture_type_name(char code) {
    // Any lower-case letter is a field, not just the a in TYPE_CODES, so the loop below has only
    // the ten digits to look through.
    if (code >= 'a' && code <= 'z') return "FIELD";
    for (int i = 0; i < 10; ++i)
        if (TYPE_CODES[i] == code) return TYPE_NAMES[i];
    return "";
}

// ---- single records -----------------------------------------------------------

bytes question_record(const std::string &question, const std::string &a0, const std::string &a1,
                      const std::string &a2, const std::string &a3) {
    bytes out;
    for (const std::string *s : {&question, &a0, &a1, &a2, &a3}) put_string(out, *s);
    return out;
}

bytes picture_index_entry(char category, char type, const std::string &answer,
                          int16_t record_length) {
    bytes out{static_cast<uint8_t>(category), static_cast<uint8_t>(type)};
    put_string(out, answer);
    // Made unsigned before it is split, so a negative length keeps its bit pattern: -2 is written
    // as FE FF.
    uint16_t len = static_cast<uint16_t>(record_length);
    out.push_back(static_cast<uint8_t>(len & 0xFF));
    out.push_back(static_cast<uint8_t>(len >> 8));
    return out;
}

bytes picture_record(const uint8_t palette[8], const bytes &runs) {
    bytes out(4);
    // Two colours share a byte, the even entry in the high half: 1 and 2 become 0x12.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(((palette[2 * i] & 15) << 4) | (palette[2 * i + 1] & 15));
    out.reserve(4 + runs.size());
    for (uint8_t b : runs) out.push_back(b);
    return out;
}

bytes long_run(int count, int entry, bool switch_flag) {
    // The 12-bit count is split, its upper 7 bits here and its lower 5 above the entry in the
    // second byte. A run of 720 with entry 3 is 0x16 0x83: 22 times 32, plus 16. Higher bits of
    // the count are dropped.
    return {static_cast<uint8_t>((switch_flag ? 0x80 : 0) | ((count >> 5) & 0x7F)),
            static_cast<uint8_t>(((count & 31) << 3) | (entry & 7))};
}

bytes short_run(int count, int entry, bool switch_flag) {
    // The count takes bits 3 to 6 and the entry bits 0 to 2, so 5 pixels of entry 2 are 0x2A.
    return {static_cast<uint8_t>((switch_flag ? 0x80 : 0) | ((count & 15) << 3) | (entry & 7))};
}

bytes plain_picture_record(int colour) {
    uint8_t palette[8] = {static_cast<uint8_t>(colour), 0, 0, 0, 0, 0, 0, 0};
    bytes runs;
    // Eighteen runs cover the 72000 pixels; 4000 stays under the 4095 that a long run can count.
    for (int p = 0; p < 72000; p += 4000) {
        bytes r = long_run(4000, 0);
        runs.insert(runs.end(), r.begin(), r.end());
    }
    return picture_record(palette, runs);
}

bytes fillin_entry(char category, char type, const std::string &phrase) {
    bytes out{static_cast<uint8_t>(category), static_cast<uint8_t>(type)};
    put_string(out, phrase);
    return out;
}

// ---- files -----------------------------------------------------------------------

void write_file(const std::string &path, const bytes &data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

void append_file(const std::string &path, const bytes &data) {
    // Append mode creates the file when it is missing, so a test may build one from nothing this
    // way.
    std::ofstream f(path, std::ios::binary | std::ios::app);
    if (!f) throw std::runtime_error("cannot append to " + path);
    f.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

bytes read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    // A missing file reads as empty, the same as a file with no bytes.
    if (!f) return {};
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- the full set ------------------------------------------------------------------

void write_fixtures(const std::string &dir, const FixtureOptions &o) {
    namespace fs = std::filesystem;
    const std::string base = dir + "/";
    // All five go first, whatever the options say, so a file switched off is absent even when an
    // earlier call wrote it.
    for (const char *name : {"ques.db", "quesph.db", "picture.ndx", "picture.db", "fillin.db"})
        fs::remove(base + name);

    if (o.write_ques) {
        bytes q;
        for (int n = 0; n < o.question_records; ++n) {
            bytes r =
                question_record(fixture_question(n), fixture_answer(n, 0), fixture_answer(n, 1),
                                fixture_answer(n, 2), fixture_answer(n, 3));
            q.insert(q.end(), r.begin(), r.end());
        }
        write_file(base + "ques.db", q);
    }
    if (o.write_quesph) {
        bytes q;
        for (int n = 0; n < o.speech_records; ++n) {
            bytes r = question_record(fixture_question_speech(n), fixture_answer_speech(n, 0),
                                      fixture_answer_speech(n, 1), fixture_answer_speech(n, 2),
                                      fixture_answer_speech(n, 3));
            q.insert(q.end(), r.begin(), r.end());
        }
        write_file(base + "quesph.db", q);
    }
    if (o.write_pictures) {
        bytes ndx, db;
        // The index holds lengths but no offsets, so both files must grow together, in the same
        // order.
        for (int n = 0; n < o.picture_entries; ++n) {
            bytes rec = o.tile_colours ? tile_picture_record(n)
                                       : plain_picture_record(fixture_picture_colour(n));
            bytes e =
                picture_index_entry(fixture_picture_category(n), fixture_picture_type(n),
                                    fixture_picture_answer(n), static_cast<int16_t>(rec.size()));
            ndx.insert(ndx.end(), e.begin(), e.end());
            db.insert(db.end(), rec.begin(), rec.end());
        }
        write_file(base + "picture.ndx", ndx);
        write_file(base + "picture.db", db);
    }
    if (o.write_fillin) {
        bytes f;
        for (int n = 0; n < o.fillin_entries; ++n) {
            bytes e = fillin_entry(fixture_fillin_category(n), fixture_fillin_type(n),
                                   fixture_fillin_phrase(n));
            f.insert(f.end(), e.begin(), e.end());
        }
        write_file(base + "fillin.db", f);
    }
    if (o.copy_font) {
        // Errors land in ec instead of being thrown, so a missing font or a failed copy does not
        // stop the test here.
        std::error_code ec;
        for (const char *src : {QUADREL_SOURCE_DIR "/data/EGAVGA.BGI"}) {
            if (fs::exists(src, ec)) {
                fs::copy_file(src, base + "EGAVGA.BGI", fs::copy_options::overwrite_existing, ec);
                break;
            }
        }
    }
}

std::map<std::string, std::string> fixture_file_map(const FixtureOptions &options) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quadrel-fixtures-XXXXXX").string();
    std::map<std::string, std::string> files;
    // mkdtemp fills in the X's within pattern itself, which from here on is the directory's path.
    // On failure the map comes back empty.
    if (mkdtemp(pattern.data()) == nullptr) return files;
    FixtureOptions o = options;
    o.copy_font = false;
    write_fixtures(pattern, o);
    for (const auto &entry : std::filesystem::directory_iterator(pattern)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        // Keyed by the bare file name, since the directory's name differs from call to call.
        files[entry.path().filename().string()] = ss.str();
    }
    std::filesystem::remove_all(pattern);
    return files;
}

std::deque<std::string> fixture_keys_for(const std::string &last, bool &ended,
                                         const std::string &final_key) {
    // The same form opens and follows a game; ended tells the two apart.
    if (last == "press enter when finished.") {
        if (ended) return {};
        return {"Enter"};
    }
    // The spoken answers of fixture_answer_speech start with "say right" or "say wrong", so the
    // prefix is enough to accept or decline a candidate, whatever its record.
    if (last == "Are you finished?" || last.rfind("say right", 0) == 0 ||
        last == "Are you satisfied with your selections?")
        return {"y"};
    if (last.rfind("say wrong", 0) == 0 || last.rfind("Do you want to", 0) == 0) return {"n"};
    if (last == "Press any key to continue." || last == "Press any key to begin.") return {"Space"};
    if (last == "Press X to select, D select square.") {
        // These moves come before square 41 is marked, the first of the 25.
        std::deque<std::string> keys(4, "Left");
        for (int sq = 41; sq <= 65; sq++) {
            if (sq != 41) keys.push_back(sq % 10 == 1 ? "Down" : "Right");
            // The board has rows of ten. Down from 50 leads to 60, and nine steps left reach 51.
            if (sq % 10 == 1 && sq != 41)
                for (int i = 0; i < 9; i++) keys.push_back("Left");
            keys.push_back("x");
        }
        return keys;
    }
    if (last == "Enter the answer to the fill-in puzzle.")
        return {"type " + fixture_fillin_phrase(0), "Enter"};
    if (last == "Enter the answer to the picture puzzle.")
        return {"type " + fixture_picture_answer(1), "Enter"};
    // Gives final_key once; with ended already set, the same text falls through to the wait below.
    if (last.rfind("Thanks for playing.", 0) == 0 && !ended) {
        ended = true;
        return {final_key};
    }
    return {"wait 200"};  // something the game shows for a while
}
