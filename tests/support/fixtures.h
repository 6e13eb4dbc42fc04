// Fixture data files for tests: a complete, recognisable set of the game's
// five data files (ques.db, quesph.db, picture.ndx, picture.db, fillin.db),
// plus small writers for single records so a test can build bad files.
//
// The complete set:
//   ques.db     485 records; record n is
//                 "Question n?" / "Right n" / "Wrong na" / "Wrong nb" / "Wrong nc"
//               (candidate 0 is the correct answer, as the game expects).
//   quesph.db   485 records; record n is
//                 "Say question n" / "say right n" / "say wrong na" / ...
//   picture.ndx 40 entries; entry n (0 = title picture) has category code
//               fixture_picture_category(n), answer-type code
//               fixture_picture_type(n), answer fixture_picture_answer(n)
//               ("picture aa", "picture ab", ...: lower-case letters and one space).
//   picture.db  40 records; by default picture n is one colour all over,
//               fixture_picture_colour(n) (1-15, never 0). With
//               tile_colours set, tile k (square k, 1-100) of picture n has
//               colour fixture_tile_colour(n, k) instead.
//   fillin.db   100 entries; entry n has codes fixture_fillin_category(n),
//               fixture_fillin_type(n) and phrase fixture_fillin_phrase(n)
//               ("fill aa", "fill ab", ...: 7 characters, one space).
//
// Usage:
//   write_fixtures(dir);                          // the full set
//   FixtureOptions o; o.question_records = 50;    // a short ques.db
//   write_fixtures(dir, o);
//   write_file(dir + "/fillin.db", fillin_entry('0', '0', "abc"));  // replace
//   append_file(dir + "/fillin.db", fillin_entry('1', '1', "de f"));
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

struct FixtureOptions {
    int question_records = 485;  // records in ques.db (0 writes an empty file)
    int speech_records = 485;    // records in quesph.db
    bool write_ques = true;      // false: no ques.db at all
    bool write_quesph = true;    // false: no quesph.db at all
    int picture_entries = 40;    // entries in picture.ndx and records in picture.db
    bool write_pictures = true;  // false: neither picture file
    bool tile_colours = false;   // true: every tile of a picture has its own colour
    int fillin_entries = 100;    // entries in fillin.db
    bool write_fillin = true;    // false: no fillin.db
    // Copy the game's font file EGAVGA.BGI into the directory when one is
    // found (the build's game directory or data/); the game needs it to start.
    bool copy_font = true;
};

// Writes the fixture files into dir (which must exist). Existing files of the
// same names are replaced.
void write_fixtures(const std::string &dir, const FixtureOptions &options = {});
// The same files as name -> bytes, for headless_options::files (the font file
// left out whatever options.copy_font says: the driver copies it itself).
std::map<std::string, std::string> fixture_file_map(const FixtureOptions &options = {});

// ---- what the full set holds --------------------------------------------------
std::string fixture_question(int n);               // "Question n?"
std::string fixture_answer(int n, int candidate);  // 0: "Right n", 1-3: "Wrong na".."Wrong nc"
std::string fixture_question_speech(int n);        // "Say question n"
std::string fixture_answer_speech(int n, int candidate);  // "say right n", "say wrong na"..
// The record number of a question text of the set ("Question 17?" gives 17), -1 if none.
int fixture_question_number(const std::string &question_text);
// The candidate number of an answer text of record n, -1 if none.
int fixture_answer_candidate(int n, const std::string &answer_text);

std::string fixture_picture_answer(int n);   // "picture aa" for 0, "picture ab" for 1, ...
char fixture_picture_category(int n);        // '0'-'9', 'a'-'d' in turn
char fixture_picture_type(int n);            // '0'-'9', 'a' in turn
int fixture_picture_colour(int n);           // 1 + n % 15
int fixture_tile_colour(int n, int square);  // with tile_colours: 1 + (n + (square-1) % 8) % 15

std::string fixture_fillin_phrase(int n);  // "fill aa", "fill ab", ... ("fill dv" for 99)
char fixture_fillin_category(int n);       // '0'-'9', 'a'-'d' in turn (from the end)
char fixture_fillin_type(int n);           // '0'-'9', 'a' in turn (from the end)
// The label names the game shows for a code (as the picture and fill-in labels).
std::string fixture_category_name(char code);
std::string fixture_type_name(char code);

// ---- single records ----------------------------------------------------------
// A question record: five zero-terminated strings (written as given, any length).
bytes question_record(const std::string &question, const std::string &a0, const std::string &a1,
                      const std::string &a2, const std::string &a3);
// An index entry of picture.ndx: codes, answer and zero byte, the record length
// (little-endian 16-bit).
bytes picture_index_entry(char category, char type, const std::string &answer,
                          int16_t record_length);
// A picture.db record: the palette (8 colours, 0-15) and the packed runs.
bytes picture_record(const uint8_t palette[8], const bytes &runs);
// Runs: a long run (2 bytes, count 0-4095) and a short run (1 byte, count
// 0-15); switch sets the switch flag on the run's first byte.
bytes long_run(int count, int entry, bool switch_flag = false);
bytes short_run(int count, int entry, bool switch_flag = false);
// A picture of one colour (palette entry 0 = colour, runs of 4000 pixels).
bytes plain_picture_record(int colour);
// A fillin.db entry: codes, phrase and zero byte.
bytes fillin_entry(char category, char type, const std::string &phrase);

// ---- files ---------------------------------------------------------------------
void write_file(const std::string &path, const bytes &data);
void append_file(const std::string &path, const bytes &data);
bytes read_file(const std::string &path);
bytes concat(std::initializer_list<bytes> parts);

// ---- a fixture game played through -------------------------------------------
// The keys a player who reads the screen gives the fixture game after the
// game last said `last`: every question answered right, every offer
// declined, the bonus board's squares 41-65 picked, both bonus puzzles
// solved, and final_key for "Thanks for playing." (ended is set then). Empty
// when the set-up form comes back after the end (the game played again).
std::deque<std::string> fixture_keys_for(const std::string &last, bool &ended,
                                         const std::string &final_key);
