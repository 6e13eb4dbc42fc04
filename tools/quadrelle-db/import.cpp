// import: a spreadsheet's CSV export of questions or fill-in phrases into
// the text sources questions.txt and phrases.txt.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "qdb.h"

namespace fs = std::filesystem;

namespace qdb {

namespace {

std::string at_line(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

// Typographic characters a spreadsheet puts in for plain ones, and what they
// become.
const char* typographic(std::uint32_t cp) {
    // Each replacement is a string literal in plain ASCII, so nothing has to be freed and
    // plain_text can append it as it is. A null result means there is no replacement, and
    // plain_text then refuses the character.
    switch (cp) {
        case 0x00A0:
            return " ";  // no-break space
        case 0x2018:     // left single quote
        case 0x2019:     // right single quote, apostrophe
        case 0x201A:
        case 0x2032:
            return "'";  // prime
        case 0x201C:     // left double quote
        case 0x201D:     // right double quote
        case 0x201E:
        case 0x2033:
            return "\"";
        case 0x2010:  // hyphen
        case 0x2011:  // non-breaking hyphen
        case 0x2012:  // figure dash
        case 0x2013:  // en dash
        case 0x2014:  // em dash
        case 0x2212:
            return "-";  // minus sign
        case 0x2026:
            return "...";  // ellipsis
        default:
            return nullptr;
    }
}

// The plain letter for a Latin-1 accented letter (U+00C0-U+00FF), for the
// hint in the message; 0 when there is none.
char plain_letter(std::uint32_t cp) {
    // One entry for each code point from U+00C0 on, so the order must not change. U+00E9 has index
    // 41 and gives 'e'. The two dots stand at the multiplication and division signs, which have no
    // letter.
    static const char kPlain[] = "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYTsaaaaaaaceeeeiiiidnooooo.ouuuuyty";
    if (cp < 0xC0 || cp > 0xFF) return 0;
    char c = kPlain[cp - 0xC0];
    return c == '.' ? 0 : c;
}

std::string code_point_name(std::uint32_t cp) {
    // At least four hex digits, so 0xE9 is written U+00E9. Even eight digits with the prefix and
    // the ending null fit in the buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// The UTF-8 sequence at s[i]: its length (1 to 4) with its code point, or 0
// when the bytes there are not UTF-8 (cut short, overlong, out of range).
std::size_t utf8_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
    // The caller must make sure that i is inside s. When 0 is returned, cp may hold a half-built
    // value and must not be used.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // The lead byte tells how many bytes follow. A byte from 0x80 to 0xBF can only continue a
    // sequence, so it gives -1 here. 0xF5 and above could only begin code points past U+10FFFF.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c >= 0xF5) return 0;
    // Keeps only the lead byte's payload bits: three, four or five of them for three, two or one
    // following bytes. Each following byte then adds six bits.
    cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : c & 0x1Fu;
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size()) return 0;
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3Fu);
    }
    // Refuses a code point written in more bytes than it needs. The bytes C0 AF pass the tests
    // above and give 0x2F, which is below 0x80 and belongs in a single byte.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF)
        return 0;
    return static_cast<std::size_t>(extra) + 1;
}

// The characters of a cell that a message quotes.
constexpr std::size_t kQuotedMax = 40;

// A cell for a message, in single quotes: its first kQuotedMax characters
// (then "..." when there are more), with control characters and bytes that
// are not UTF-8 written \xNN.
std::string quote_cell(std::string_view cell) {
    // The limit counts characters and not bytes, and an escaped byte counts as one character, so
    // the result can be longer than kQuotedMax bytes.
    std::string out = "'";
    std::size_t i = 0;
    for (std::size_t shown = 0; i < cell.size() && shown < kQuotedMax; ++shown) {
        std::uint32_t cp = 0;
        std::size_t n = utf8_at(cell, i, cp);
        // Only one byte is passed over here. For broken UTF-8 this lets decoding start again at
        // the very next byte, and a control character is a single byte anyway. A tab comes out as
        // \x09.
        if (n == 0 || cp < 32 || cp == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(cell[i]));
            out += buf;
            ++i;
        } else {
            out.append(cell.substr(i, n));
            i += n;
        }
    }
    // Text is left over only when the loop stopped at the character limit.
    if (i < cell.size()) out += "...";
    return out + "'";
}

// A cell's text as the game's font can show it: UTF-8 decoded, typographic
// quotes and dashes made plain, line breaks and tabs made spaces, runs of
// spaces made one, the ends trimmed. False with the reason when a character
// cannot be shown.
bool plain_text(const std::string& cell, std::string& out, std::string& why) {
    // Works in two passes: the first builds an ASCII copy in s or stops at the first character it
    // cannot show, the second tidies the spaces into out. On failure out is left as it was and
    // only why is set. A blank cell succeeds with an empty out, so callers must test for that
    // themselves.
    std::string s;
    for (std::size_t i = 0; i < cell.size();) {
        unsigned char c = static_cast<unsigned char>(cell[i]);
        if (c < 0x80) {
            // A CR LF pair becomes two spaces here, which the second pass joins into one.
            if (c == '\n' || c == '\r' || c == '\t') {
                s += ' ';
            } else if (c < 32 || c == 127) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "control character 0x%02X", c);
                why = buf;
                return false;
            } else {
                s += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t n = utf8_at(cell, i, cp);
        if (n == 0) {
            why = "bytes that are not UTF-8 (save the sheet as CSV UTF-8)";
            return false;
        }
        // The typographic table is asked before a character is refused. It can make text longer,
        // since an ellipsis becomes three dots, so length limits have to be tested on the result
        // and not on the cell.
        if (const char* t = typographic(cp)) {
            s += t;
        } else {
            std::string ch = cell.substr(i, n);
            why = "'" + ch + "' (" + code_point_name(cp) + ") is not in the game's font";
            // Adds the hint when there is one: for U+00E9 the message ends with "; write e".
            if (char p = plain_letter(cp)) why += std::string("; write ") + p;
            return false;
        }
        i += n;
    }
    // A space is dropped at the start or after another space, so at most one can remain at the end
    // and a single pop_back is enough. "  a   b " becomes "a b".
    out.clear();
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return true;
}

// A header cell as a column key: lower case, without spaces, '_' and '-'.
std::string column_key(const std::string& cell) {
    // "Say Question", "say-question" and "say_question" all give "sayquestion". The table names
    // must go through this function too before they are compared, because they contain
    // underscores.
    std::string k;
    for (char c : cell) {
        if (c == ' ' || c == '_' || c == '-' || c == '\t') continue;
        k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return k;
}

// Question columns: fields 0-4 shown (question, answer, wrong1-3), 5-9 their
// spoken forms, 10 the category, 11 the topic.
const char* const kQuestionColumns[] = {"question",   "answer",       "wrong1",     "wrong2",
                                        "wrong3",     "say_question", "say_answer", "say_wrong1",
                                        "say_wrong2", "say_wrong3",   "category",   "topic"};
// The order is the field number used in import_phrases: text[0] is the category, text[1] the type
// and text[2] the phrase.
const char* const kPhraseColumns[] = {"category", "type", "phrase"};

// The names as the tables spell them, joined with commas, for messages that tell the user which
// columns are accepted.
std::string column_list(bool questions) {
    std::string s;
    if (questions) {
        for (const char* c : kQuestionColumns) s += std::string(s.empty() ? "" : ", ") + c;
    } else {
        for (const char* c : kPhraseColumns) s += std::string(s.empty() ? "" : ", ") + c;
    }
    return s;
}

// A row's cell k; a row the spreadsheet cut short has empty cells at its
// end.
const std::string& cell(const CsvRow& row, int k) {
    // The shared empty string lets the function return a reference in both cases. The reference to
    // a real cell is good only as long as the row is.
    static const std::string none;
    return static_cast<std::size_t>(k) < row.fields.size() ? row.fields[k] : none;
}

bool row_blank(const CsvRow& row) {
    // A row without any fields counts as blank too. Both import functions pass over blank rows
    // without a message.
    return std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) {
        return f.find_first_not_of(" \t\r\n") == std::string::npos;
    });
}

// The cast to unsigned char is needed because tolower is not defined for negative char values.
std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Turns each row below the header into a Question. The caller must have found the five required
// columns; an optional column that is absent has -1 in column. A row with any problem is left out
// of r.questions, but its remaining fields are still checked, so one run reports as much as it
// can.
void import_questions(const std::vector<CsvRow>& rows, const std::vector<int>& column,
                      const std::string& file, ImportResult& r) {
    static const char* const names[5] = {"question", "answer", "wrong1", "wrong2", "wrong3"};
    for (std::size_t n = 1; n < rows.size(); ++n) {
        const CsvRow& row = rows[n];
        if (row_blank(row)) continue;
        std::string at = at_line(file, row.line);
        // The error count before this row. Comparing with it later tells whether this row added a
        // problem, whatever earlier rows did.
        std::size_t before = r.errors.size();
        Question q;
        q.line = row.line;
        for (int f = 0; f < 12; ++f) {
            std::string text;
            // For an absent optional column text stays empty, which the code below treats like an
            // empty cell.
            if (column[f] >= 0) {
                std::string why;
                if (!plain_text(cell(row, column[f]), text, why)) {
                    r.errors.push_back(at + kQuestionColumns[f] + ": " + why);
                    continue;
                }
            }
            if (f == 10) {
                // The category is optional for questions, so an empty cell leaves q.category at
                // its default. Returning early also keeps text.front() below from being called on
                // an empty string.
                if (text.empty()) continue;
                // A label that begins with a single quote is refused even where parse_label
                // accepts it.
                if (!parse_label(text, true) || text.front() == '\'') {
                    r.errors.push_back(at + "category: unknown category " + quote_cell(text));
                    continue;
                }
                for (char& c : text)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                q.category = text;
                continue;
            }
            if (f == 11) {
                // What the question is about, in lower case; may be left empty.
                if (text.empty()) continue;
                text = lower_ascii(text);
                // An empty string from topic_problem means the topic is accepted. It is tested
                // after lower-casing, so capitals in the sheet do not matter to it.
                std::string why = topic_problem(text);
                if (!why.empty()) r.errors.push_back(at + "topic: " + why);
                q.topic = text;
                continue;
            }
            // Maps a spoken column to its shown partner: f = 7, say_wrong1, gives 7 % 5 = 2, the
            // same slot as wrong1. Both forms of the question are held to kQuestionMax, and both
            // forms of an answer to kAnswerMax.
            int field = f % 5;
            std::size_t max = field == 0 ? kQuestionMax : kAnswerMax;
            // Only the shown fields must be filled. For f = 2 to 4 the message also says that a
            // wrong answer is missing.
            if (f < 5 && text.empty()) {
                r.errors.push_back(at + (f >= 2 ? "missing wrong answer: " : "") + "the " +
                                   names[f] + " cell is empty");
                continue;
            }
            // plain_text leaves only ASCII, so the byte count is the character count.
            if (text.size() > max) {
                r.errors.push_back(at + kQuestionColumns[f] + ": too long for the screen (" +
                                   std::to_string(text.size()) + " characters; at most " +
                                   std::to_string(max) + ")");
                continue;
            }
            if (f < 5) {
                // The shown text is the default for the spoken one. This relies on fields 0-4
                // being handled before 5-9: a filled say_answer at f = 6 then overwrites
                // spoken[1], and an empty one leaves the default.
                q.shown[field] = text;
                q.spoken[field] = text;
            } else if (!text.empty()) {
                q.spoken[field] = text;
            }
        }
        // The answers are compared only in a row without problems so far, because a refused cell
        // leaves its shown text unset. The right answer and the three wrong ones make six pairs,
        // compared without regard to case, so "Paris" and "paris" clash.
        if (r.errors.size() == before) {
            for (int a = 1; a < 5; ++a)
                for (int b = a + 1; b < 5; ++b)
                    if (lower_ascii(q.shown[a]) == lower_ascii(q.shown[b]))
                        r.errors.push_back(at + names[a] + " and " + names[b] +
                                           " are the same: " + quote_cell(q.shown[a]));
        }
        // Tested again because the comparison above may have added an error.
        if (r.errors.size() == before) r.questions.push_back(q);
    }
}

// Turns each row below the header into a Puzzle. All three columns are required, so every entry of
// column must be a valid index. As with questions, a row with a problem is reported and left out.
void import_phrases(const std::vector<CsvRow>& rows, const std::vector<int>& column,
                    const std::string& file, ImportResult& r) {
    for (std::size_t n = 1; n < rows.size(); ++n) {
        const CsvRow& row = rows[n];
        if (row_blank(row)) continue;
        std::string at = at_line(file, row.line);
        std::size_t before = r.errors.size();
        std::string text[3];
        for (int f = 0; f < 3; ++f) {
            std::string why;
            if (!plain_text(cell(row, column[f]), text[f], why))
                r.errors.push_back(at + kPhraseColumns[f] + ": " + why);
            else if (text[f].empty())
                r.errors.push_back(at + "the " + kPhraseColumns[f] + " cell is empty");
        }
        // Everything below needs three filled cells: front() must not be called on an empty
        // string.
        if (r.errors.size() != before) continue;
        Puzzle p;
        p.line = row.line;
        // The second argument chooses the set of labels: true for categories, false for answer
        // types.
        std::optional<char> c = parse_label(text[0], true);
        if (!c || text[0].front() == '\'')
            r.errors.push_back(at + "category: unknown category " + quote_cell(text[0]));
        std::optional<char> t = parse_label(text[1], false);
        if (!t || text[1].front() == '\'')
            r.errors.push_back(at + "type: unknown answer type " + quote_cell(text[1]));
        // Lower-casing comes first, so capitals are accepted and the test below needs only a to z
        // and the space. Digits and punctuation are refused, and only the first bad character of a
        // phrase is reported.
        p.text = lower_ascii(text[2]);
        for (char ch : p.text) {
            if (ch != ' ' && (ch < 'a' || ch > 'z')) {
                r.errors.push_back(at + "phrase: '" + std::string(1, ch) +
                                   "' cannot be typed in the puzzle; use only letters and "
                                   "spaces");
                break;
            }
        }
        if (p.text.size() > static_cast<std::size_t>(kPuzzleMax))
            r.errors.push_back(at + "phrase: too long for the puzzle (" +
                               std::to_string(p.text.size()) + " characters; at most " +
                               std::to_string(kPuzzleMax) + ")");
        // Past this point both optionals hold a value, because a missing one has added an error.
        // That makes the dereferences below valid.
        if (r.errors.size() != before) continue;
        p.category = *c;
        p.type = *t;
        r.phrases.push_back(p);
    }
}

}  // namespace

// ---------------------------------------------------------------- CSV

std::vector<CsvRow> parse_csv(std::string_view text, const std::string& file,
                              std::vector<std::string>& errors) {
    // One pass over the text: i is the next byte to read and line the line it is on. Every field
    // goes through the inner loop, which ends at the end of the record. On an error rows may be
    // incomplete, so the caller must look at errors before using it.
    std::vector<CsvRow> rows;
    std::size_t i = 0;
    // Skips the UTF-8 byte order mark, which would otherwise become part of the first header cell.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    int line = 1;
    while (i < text.size()) {
        // Tested before another row is begun, so a file with exactly kCsvRowsMax rows still
        // passes.
        if (rows.size() == kCsvRowsMax) {
            errors.push_back(at_line(file, line) + "more than " + std::to_string(kCsvRowsMax) +
                             " rows; a sheet holds at most " + std::to_string(kQuestionCount) +
                             " questions or " + std::to_string(kPhraseCount) + " phrases");
            return rows;
        }
        CsvRow row;
        // The line the record starts on. A quoted cell may hold line breaks, so the record can end
        // further down.
        row.line = line;
        std::string field;
        bool done = false;
        while (!done) {
            field.clear();
            // A quote opens a quoted field only as its first character. Later in an unquoted field
            // it is ordinary text.
            if (i < text.size() && text[i] == '"') {
                // A quoted field: up to the closing quote; "" is one quote.
                int opened = line;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    char c = text[i++];
                    if (c == '"') {
                        // The content "say ""hi""" between the outer quotes gives say "hi": two
                        // quotes in a row add one, and a lone quote closes the field.
                        if (i < text.size() && text[i] == '"') {
                            field += '"';
                            ++i;
                        } else {
                            closed = true;
                            break;
                        }
                    } else {
                        // Line breaks inside a cell are counted too, so that the line numbers of
                        // the rows below still match the file.
                        if (c == '\n') ++line;
                        field += c;
                    }
                }
                // The open cell has taken in the rest of the file, so there is nothing left to
                // read. The message names the line where the quote was opened, which is where the
                // user has to look.
                if (!closed) {
                    errors.push_back(at_line(file, opened) +
                                     "a quoted cell is not closed before the end of the file");
                    return rows;
                }
                if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    errors.push_back(at_line(file, line) +
                                     "text after the closing quote of a cell (a quote inside a "
                                     "quoted cell is written twice: \"\")");
                    // Skip to the end of the record's line and go on.
                    while (i < text.size() && text[i] != '\n') ++i;
                }
            } else {
                // A CR ends the field only before an LF or at the end of the text; elsewhere it
                // stays in the cell, and plain_text later makes it a space.
                while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
                       !(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')))
                    field += text[i++];
            }
            row.fields.push_back(field);
            // After a comma another field always follows, even at the end of the text, so "a,"
            // gives two fields, the second empty.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // Takes LF, CR LF or the end of the text as the end of the record. An empty line
            // becomes a row with one empty field, which the import passes over as blank.
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
            ++line;
            done = true;
        }
        rows.push_back(row);
    }
    return rows;
}

// ---------------------------------------------------------------- import

ImportResult import_csv(std::string_view text, const std::string& file) {
    std::vector<std::string> errors;
    std::vector<CsvRow> rows = parse_csv(text, file, errors);
    // Rows are interpreted only when the CSV itself is sound. After a quoting error cells may be
    // lost or joined, and checking them would only add misleading messages.
    if (errors.empty()) return import_rows(std::move(rows), file);
    ImportResult r;
    r.errors = std::move(errors);
    return r;
}

// Matches the header to the known columns, refuses stray cells, has the rows imported by kind and
// then checks the count. Problems in the header end the work early, since the rows cannot be read
// without it; problems in the rows are collected. The rows are taken by value because they are
// trimmed here.
ImportResult import_rows(std::vector<CsvRow> rows, const std::string& file) {
    ImportResult r;
    if (rows.empty()) {
        r.errors.push_back(file + ": the file is empty; it needs a header row naming the columns");
        return r;
    }
    // The header names the columns; their keys decide the kind.
    std::vector<std::string> keys;
    std::string at = at_line(file, rows[0].line);
    for (const std::string& cell : rows[0].fields) {
        std::string plain, why;
        if (!plain_text(cell, plain, why))
            r.errors.push_back(at + "column " + quote_cell(cell) + ": " + why);
        // A key is added even for a refused cell, where plain is still empty, so that keys[k]
        // keeps belonging to cell k of the header.
        keys.push_back(column_key(plain));
    }
    bool questions = std::find(keys.begin(), keys.end(), "question") != keys.end();
    bool phrases = std::find(keys.begin(), keys.end(), "phrase") != keys.end();
    // Equal flags mean that both columns are there or that neither is, and in both cases the kind
    // cannot be decided.
    if (questions == phrases) {
        r.errors.push_back(at + (questions ? "the header names both a question and a phrase column"
                                           : "the header names neither a question nor a phrase "
                                             "column (question columns: " +
                                                 column_list(true) +
                                                 "; phrase columns: " + column_list(false) + ")"));
        return r;
    }
    r.kind = questions ? ImportResult::Questions : ImportResult::Phrases;
    std::size_t count = questions ? std::size(kQuestionColumns) : std::size(kPhraseColumns);
    const char* const* names = questions ? kQuestionColumns : kPhraseColumns;
    // Maps a column's place in the name table to its cell in the sheet, so the sheet may order its
    // columns freely. -1 means not found.
    std::vector<int> column(count, -1);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (keys[k].empty()) continue;  // an unnamed column: must stay empty
        std::size_t c = 0;
        while (c < count && column_key(names[c]) != keys[k]) ++c;
        if (c == count) {
            r.errors.push_back(at + "unknown column " + quote_cell(rows[0].fields[k]) +
                               " (the columns are: " + column_list(questions) + ")");
        } else if (column[c] >= 0) {
            r.errors.push_back(at + "two columns named " + names[c]);
        } else {
            column[c] = static_cast<int>(k);
        }
    }
    // Of the question columns only the first five are required, the question and its four answers,
    // so they must stay first in the table. Spoken forms, category and topic may be absent.
    std::size_t required = questions ? 5 : 3;
    for (std::size_t c = 0; c < required; ++c)
        if (column[c] < 0) r.errors.push_back(at + "no " + names[c] + " column");
    if (!r.errors.empty()) return r;

    // Cells only under named columns (empty cells past the header, or under
    // an unnamed column, are what spreadsheets write for formatted blanks).
    for (std::size_t n = 1; n < rows.size(); ++n) {
        CsvRow& row = rows[n];
        for (std::size_t k = 0; k < row.fields.size(); ++k) {
            // A cell is accepted if its column has a name or if it holds nothing but spaces and
            // tabs. Only the first stray cell of a row is reported.
            if ((k < keys.size() && !keys[k].empty()) ||
                row.fields[k].find_first_not_of(" \t") == std::string::npos)
                continue;
            r.errors.push_back(at_line(file, row.line) + "cell " + std::to_string(k + 1) +
                               " is under no named column (the header names " +
                               std::to_string(keys.size()) + " cells)");
            break;
        }
        // Cuts off cells past the header once they have been checked. Rows shorter than the header
        // stay short, and cell() reads their missing cells as empty.
        if (row.fields.size() > keys.size()) row.fields.resize(keys.size());
    }

    if (questions)
        import_questions(rows, column, file, r);
    else
        import_phrases(rows, column, file, r);

    // The count the game draws from.
    std::size_t want = questions ? kQuestionCount : kPhraseCount;
    std::size_t got = questions ? r.questions.size() : r.phrases.size();
    const char* what = questions ? "question" : "phrase";
    if (got > want) {
        // Since got is larger than want, index want exists and is the first surplus entry. With
        // got = want + 3 the message names that entry "and the 2 after it".
        int line = questions ? r.questions[want].line : r.phrases[want].line;
        r.errors.push_back(at_line(file, line) + what + " " + std::to_string(want + 1) +
                           (got > want + 1
                                ? " and the " + std::to_string(got - want - 1) + " after it are"
                                : " is") +
                           " too many: the game reads exactly " + std::to_string(want));
    }
    // Reported only when there is no other error; otherwise the rows' own messages already explain
    // why nothing was imported.
    if (got == 0 && r.errors.empty())
        r.errors.push_back(file + ": no " + what + " rows below the header");
    return r;
}

// Builds the whole text of the source file: comment lines on where it came from, then exactly want
// entries unless there are none to repeat.
std::string imported_source(const ImportResult& r, const std::string& file) {
    bool questions = r.kind == ImportResult::Questions;
    std::size_t want = questions ? kQuestionCount : kPhraseCount;
    std::size_t got = questions ? r.questions.size() : r.phrases.size();
    std::string head = "# Imported from " + fs::path(file).filename().string() +
                       " by quadrelle-db import: " + std::to_string(got) +
                       (questions ? " question" : " phrase") + (got == 1 ? "" : "s");
    if (got < want)
        head += ",\n# repeated in order to fill the " + std::to_string(want) +
                (questions ? " records the game draws from" : " entries the game draws from");
    head += ".\n";
    if (!r.licence.empty()) head += "# Licence: " + r.licence + "\n";
    head += "\n";
    if (questions) {
        std::vector<Question> all;
        // The modulo starts over at the first entry when the sheet runs out: with three questions
        // the order is 0, 1, 2, 0, 1, 2 and so on. The test got > 0 must stay, since it prevents a
        // division by zero.
        for (std::size_t n = 0; n < want && got > 0; ++n) all.push_back(r.questions[n % got]);
        return head + write_questions(all);
    }
    std::vector<Puzzle> all;
    for (std::size_t n = 0; n < want && got > 0; ++n) all.push_back(r.phrases[n % got]);
    return head + write_phrases(all);
}

// Makes quote_cell, which is local to this file, available to the format readers, so their
// messages quote cells in the same way.
std::string quoted(std::string_view text) { return quote_cell(text); }

// Imports all the files in memory first and writes only when none of them has a problem. Returns 0
// on success and 1 otherwise, with everything the user should read added to log.
int import_command(const std::vector<std::string>& csv_files, const std::string& out_dir,
                   std::string& log) {
    std::vector<std::string> errors;
    std::map<std::string, std::string> outputs;  // file name -> text
    std::map<std::string, std::string> source_of;
    std::string notes, skipped;
    for (const std::string& file : csv_files) {
        std::string why;
        // A file that cannot be read is noted and the loop goes on, so that problems in the other
        // files are reported in the same run.
        std::optional<Bytes> data = read_input(file, kTextMax, why);
        if (!data) {
            errors.push_back(file + ": " + why);
            continue;
        }
        ImportResult r = import_text(std::string(data->begin(), data->end()), file);
        skipped += skipped_lines(r, file);
        errors.insert(errors.end(), r.errors.begin(), r.errors.end());
        if (!r.errors.empty()) continue;
        bool questions = r.kind == ImportResult::Questions;
        std::string name = questions ? "questions.txt" : "phrases.txt";
        // Each kind has one output file, so a second sheet of the same kind would replace the
        // first. The message names the file that came before it.
        if (source_of.count(name)) {
            errors.push_back(file + ": holds " + (questions ? "questions" : "phrases") + " as " +
                             source_of[name] + " does; import one file of each kind");
            continue;
        }
        source_of[name] = file;
        outputs[name] = imported_source(r, file);
        std::size_t got = questions ? r.questions.size() : r.phrases.size();
        std::size_t want = questions ? kQuestionCount : kPhraseCount;
        if (!r.licence.empty())
            notes += file + ": these questions are under " + r.licence +
                     "; keep the licence with the set\n";
        notes += file + (r.format.empty() ? "" : " (" + r.format + ")") + ": " +
                 std::to_string(got) + (questions ? " question" : " phrase") +
                 (got == 1 ? "" : "s") + " into " + (fs::path(out_dir) / name).string();
        if (got < want)
            notes += " (repeated to fill the " + std::to_string(want) + " the game draws from)";
        notes += "\n";
    }
    // Skipped lines are logged whether the import succeeds or not, while the notes wait until the
    // files are written, because they say what went where.
    log += skipped;
    if (!errors.empty()) {
        // The total below counts the full list of errors and not just the lines printed here.
        for (const std::string& e : first_problems(errors)) log += e + "\n";
        log += std::to_string(errors.size()) + " problem" + (errors.size() == 1 ? "" : "s") +
               " found; nothing written\n";
        return 1;
    }
    // Both files or neither.
    OutputSet out;
    for (const auto& [name, text] : outputs)
        out.add_text((fs::path(out_dir) / name).string(), text);
    std::string why;
    // Nothing is reported as imported before the commit has succeeded. On failure why holds the
    // reason.
    if (!out.commit(why)) {
        log += why + "\nnothing written\n";
        return 1;
    }
    log += notes + other_sources_note(out_dir);
    return 0;
}

}  // namespace qdb
