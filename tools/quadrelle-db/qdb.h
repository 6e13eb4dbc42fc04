// quadrelle-db: builds, checks and unpacks the game's five data files
// (ques.db, quesph.db, picture.ndx, picture.db, fillin.db) from plain-text
// sources and indexed PNG pictures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qdb {

using Bytes = std::vector<std::uint8_t>;

constexpr int kQuestionCount = 485;
constexpr int kPhraseCount = 100;
constexpr int kPictureCount = 40;
constexpr int kQuestionMax = 76;
constexpr int kAnswerMax = 39;
constexpr int kPuzzleMax = 30;
constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 180;
constexpr int kPicturePixels = kPictureWidth * kPictureHeight;
constexpr int kRecordMax = 12800;
constexpr int kTileWidth = 40;
constexpr int kTileHeight = 18;

// ---------------------------------------------------------------- labels
// A category code is '0'-'9' or 'a'-'d'; an answer-type code is '0'-'9' or
// any lower-case letter (every letter means FIELD).
int category_index(int code);  // 0-13, or -1 for a code the game cannot show
int type_index(int code);      // 0-10, or -1
const char* category_name(int index);
const char* type_name(int index);
// A label in a source file: its name in any case, or the code itself in
// single quotes ('b').
std::optional<char> parse_label(std::string_view token, bool category);
// The name when the code is the usual code of that name, else 'c'.
std::string label_token(char code, bool category);

// ---------------------------------------------------------------- errors
// A fault in a source file, named by file and line.
struct SourceError : std::runtime_error {
    SourceError(const std::string& file, int line, const std::string& what);
};

// ---------------------------------------------------------------- questions
// Field 0 is the question, 1 the correct answer, 2-4 the wrong ones.
struct Question {
    std::string category;  // empty when the source gave none
    std::string topic;     // what it is about ("greek myth"); empty when none given
    std::array<std::string, 5> shown;
    std::array<std::string, 5> spoken;
    int line = 0;  // source line of the record's first line
};

std::vector<Question> parse_questions(std::string_view text, const std::string& file);
// A question's topic is 1 to kTopicMax characters of a-z, 0-9, spaces, '-'
// and apostrophes, a letter first, no space at either end or two together. Returns why
// a text is none, or "" when it is one.
constexpr int kTopicMax = 30;
std::string topic_problem(const std::string& topic);
std::string write_questions(const std::vector<Question>& questions);
Bytes encode_questions(const std::vector<Question>& questions, bool spoken);
// Splits a question file into records of five strings. Problems found on the
// way (a record cut short) go to problems; the complete records are returned.
std::vector<std::array<std::string, 5>> decode_questions(const Bytes& data,
                                                         std::vector<std::string>* problems);

// ---------------------------------------------------------------- puzzles
// One fill-in phrase, or one picture (whose png names its source picture).
struct Puzzle {
    char category = '0';
    char type = '0';
    std::string text;
    std::string png;  // pictures only: path relative to the source directory
    int line = 0;
};

std::vector<Puzzle> parse_phrases(std::string_view text, const std::string& file);
std::string write_phrases(const std::vector<Puzzle>& phrases);
Bytes encode_fillin(const std::vector<Puzzle>& phrases);
std::vector<Puzzle> decode_fillin(const Bytes& data, std::vector<std::string>* problems);

std::vector<Puzzle> parse_pictures(std::string_view text, const std::string& file);
std::string write_pictures(const std::vector<Puzzle>& pictures);
// The file name dump gives picture n: pictures/NN-answer.png.
std::string picture_file_name(int n, const std::string& answer);

struct IndexEntry {
    char category = 0;
    char type = 0;
    std::string answer;
    int length = 0;  // signed 16-bit record length
};
Bytes encode_index(const std::vector<IndexEntry>& entries);
std::vector<IndexEntry> decode_index(const Bytes& data, std::vector<std::string>* problems);

// ---------------------------------------------------------------- pictures
// A picture as the game holds it: eight EGA colour numbers and, for each of
// the 72,000 pixels in screen order (row by row), its palette entry 0-7.
struct Picture {
    std::array<std::uint8_t, 8> palette{};
    std::vector<std::uint8_t> pixels;
};

// The pixels in the order the game unpacks them: square 1's tile row by row,
// then square 2's, and so on.
std::vector<std::uint8_t> to_tile_order(const std::vector<std::uint8_t>& screen_order);
std::vector<std::uint8_t> to_screen_order(const std::vector<std::uint8_t>& tile_order);

// Runs of palette entries (any number of pixels) in the short and long forms,
// shortest possible, starting in the long form.
Bytes pack_runs(const std::vector<std::uint8_t>& entries);
// Reads runs from offset 4 of a record exactly as the game does. Returns false
// with a reason when a run is cut off by the end of the record or the pixels
// pass max_pixels; pixels receives the entries read.
bool unpack_runs(const Bytes& record, std::vector<std::uint8_t>& pixels, std::string& why,
                 std::size_t max_pixels);

Bytes pack_picture(const Picture& picture);
// Unpacks a record; false with a reason unless it gives exactly 72,000 pixels.
bool unpack_picture(const Bytes& record, Picture& picture, std::string& why);

// The game palette (EGA colour number to 8-bit RGB).
std::array<std::uint8_t, 3> ega_rgb(int colour);

// Reads a 400 x 180 PNG into a picture. An indexed PNG of at most eight
// palette entries that are all exact EGA colours keeps its palette and
// indexes (so dump and build give back the same record); any other PNG has
// each pixel mapped to the nearest EGA colour (over black where it is
// transparent), the colours used taken in ascending order. More than eight
// colours is an error unless reduce is set, which keeps the eight that
// change the picture least. Throws SourceError (line 0) on failure.
Picture read_picture_png(const std::string& path, bool reduce);
// The same from the bytes of a PNG file; path names it in the errors.
Picture decode_picture_png(const Bytes& file, const std::string& path, bool reduce);
// A picture as an 8-bit indexed PNG with its eight palette entries: the
// file's bytes, or the file written (throws on failure).
Bytes encode_picture_png(const Picture& picture);
void write_picture_png(const std::string& path, const Picture& picture);
// Writes any RGB picture (8 bits a channel) as a PNG.
void write_rgb_png(const std::string& path, int width, int height,
                   const std::vector<std::uint8_t>& rgb);

// ---------------------------------------------------------------- commands
// Each returns the process exit status and reports to the given streams.
int build_command(const std::string& src_dir, const std::string& out_dir, std::string& log);
int dump_command(const std::string& data_dir, const std::string& out_dir, std::string& log);
int check_command(const std::string& data_dir, std::string& log);
int picture_command(const std::string& in_png, const std::string& out_rec,
                    const std::string& out_png, bool reduce, std::string& log);

// ---------------------------------------------------------------- import
// One record of a CSV file: its cells and the line it starts on.
struct CsvRow {
    int line = 0;
    std::vector<std::string> fields;
};
// Splits CSV text (RFC 4180: quoted cells with doubled quotes, commas and
// line breaks inside quotes; an optional UTF-8 byte-order mark; CRLF or LF)
// into records, at most kCsvRowsMax of them (blank ones too). A syntax
// fault, or more records, goes to errors as "file:line: why".
constexpr std::size_t kCsvRowsMax = 10000;
std::vector<CsvRow> parse_csv(std::string_view text, const std::string& file,
                              std::vector<std::string>& errors);

// A spreadsheet export of questions or phrases, its kind told by the header.
struct ImportResult {
    enum Kind { Unknown, Questions, Phrases } kind = Unknown;
    std::vector<Question> questions;
    std::vector<Puzzle> phrases;
    std::vector<std::string> errors;  // "file:line: why", one a problem
    // What else import reads (formats.cpp): the format's name, questions it
    // passed over ("file:line: why", not faults), and the licence the
    // questions come under when the format carries one.
    std::string format;
    std::vector<std::string> skipped;
    std::string licence;
};
ImportResult import_csv(std::string_view text, const std::string& file);
// The import of records already split: rows[0] is the header naming the
// columns, as import_csv reads it. Every other format comes through here,
// so its questions meet the sheet's checks.
ImportResult import_rows(std::vector<CsvRow> rows, const std::string& file);
// A cell or a piece of text as the import's messages quote it.
std::string quoted(std::string_view text);

// Any file import reads, its format told by its content: a questions or
// phrases sheet, the quiz-maker spreadsheet template's CSV export, Moodle's
// Aiken or GIFT text, or the Open Trivia Database's JSON.
ImportResult import_text(std::string_view text, const std::string& file);
// The questions a reader passed over, one line each, at most
// kProblemsListed of them and a line counting the rest.
std::string skipped_lines(const ImportResult& result, const std::string& file);
// After an import into out_dir: a note naming the sources build needs
// beside the imported ones that out_dir lacks (phrases.txt, pictures.txt),
// and how to start the folder from the standard set; empty when it has them.
std::string other_sources_note(const std::string& out_dir);
// The readers behind it, each for a text already known to be of its kind.
ImportResult import_aiken(std::string_view text, const std::string& file);
ImportResult import_gift(std::string_view text, const std::string& file);
ImportResult import_opentdb(std::string_view text, const std::string& file);
// The quiz-maker template: the header row's index in rows, or -1.
int quiz_maker_header(const std::vector<CsvRow>& rows);
ImportResult import_quiz_maker(const std::vector<CsvRow>& rows, int header,
                               const std::string& file);
// HTML's character references (&amp; &eacute; &#039; &#x2019;) as UTF-8;
// soft hyphens and direction marks go; an unknown name stays as it is.
std::string decode_html_entities(std::string_view text);
// The game's category (its name) for an Open Trivia Database category; empty
// for one that fits none (General Knowledge).
std::string opentdb_category(std::string_view category);
constexpr const char* kOpentdbLicence =
    "CC BY-SA 4.0 (questions from the Open Trivia Database, https://opentdb.com)";
// The text source for a sound import: the rows repeated in order up to the
// count the game draws from, under a comment naming the CSV file.
std::string imported_source(const ImportResult& result, const std::string& file);
// Imports each CSV file into questions.txt or phrases.txt in out_dir; when
// any row is bad, reports every one and writes nothing.
int import_command(const std::vector<std::string>& csv_files, const std::string& out_dir,
                   std::string& log);

// The five data files as check has them: each file's bytes, or why it
// could not be read.
struct DataFile {
    std::optional<Bytes> data;
    std::string why;
};
struct DataSet {
    DataFile ques, quesph, index, pictures, fillin;
};
// Reads the five files of a directory, each only up to the most it can hold.
DataSet read_data_set(const std::string& dir);

// Problems of one file listed; past them, one line gives how many more.
constexpr std::size_t kProblemsListed = 50;
// Problem lines ("file: ..." or "file:line: ...") with at most
// kProblemsListed of each file, in the order given, and for each file with
// more a line "file: N more problems not listed" at the end.
std::vector<std::string> first_problems(std::vector<std::string> all);
// The problems of the five files, one line each: "file: record N: what" (or
// "file: what" for the file as a whole), at most kProblemsListed of each file
// and a line "file: N more problems not listed". total, when given, receives
// the number of problems found.
std::vector<std::string> check_set(const DataSet& set, std::size_t* total = nullptr);
// check_set of the files in a directory.
std::vector<std::string> check_dir(const std::string& dir, std::size_t* total = nullptr);

// ---------------------------------------------------------------- files
// The most each file holds: a data file as many records of the longest kind
// as the game reads; a text source or a CSV file 2 MiB, twice what the
// longest set can take (485 questions of the longest texts, each spoken
// otherwise, in characters of three UTF-8 bytes); a PNG picture 16 MiB.
constexpr std::size_t kQuestionFileMax = kQuestionCount * (kQuestionMax + 1 + 4 * (kAnswerMax + 1));
constexpr std::size_t kFillinFileMax = kPhraseCount * (2 + kPuzzleMax + 1);
constexpr std::size_t kIndexFileMax = kPictureCount * (2 + kPuzzleMax + 1 + 2);
constexpr std::size_t kPictureFileMax = kPictureCount * kRecordMax;
constexpr std::size_t kTextMax = 2u << 20;
constexpr std::size_t kPngMax = 16u << 20;

// Reads a regular file of at most max_size bytes; a directory, a FIFO or a
// device is refused without waiting on it. On failure why says what went
// wrong: "cannot be read (...)" or "is larger than ...".
std::optional<Bytes> read_input(const std::string& path, std::size_t max_size, std::string& why);
// Any file the tool reads: read_input with the largest limit, kPngMax.
std::optional<Bytes> read_file(const std::string& path);

// The files one run writes, all or nothing: each is written to a temporary
// file beside its place and flushed to the disk, and only when all are the
// temporary files are renamed over the old ones. Missing directories are
// made (and taken away again when the run writes nothing).
class OutputSet {
  public:
    void add(const std::string& path, Bytes data);
    void add_text(const std::string& path, const std::string& text) {
        add(path, Bytes(text.begin(), text.end()));
    }
    bool empty() const { return files_.empty(); }
    // False, with why ("path: cannot be written (...)"), when a file could
    // not be written; the old files are then as they were.
    bool commit(std::string& why);

  private:
    std::vector<std::pair<std::string, Bytes>> files_;
};

// One file written the same way; throws std::runtime_error on failure.
void write_file(const std::string& path, const Bytes& data);
void write_text(const std::string& path, const std::string& text);

}  // namespace qdb
