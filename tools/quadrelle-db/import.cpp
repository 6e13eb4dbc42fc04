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

// A problem of the sheet: its message made and listed while fewer than
// kProblemsListed are, else only counted (a sheet of a million bad cells
// costs no more than one of fifty).
template <typename Message>
void problem(ImportResult& r, Message message) {
    if (r.errors.size() < kProblemsListed)
        r.errors.push_back(message());
    else
        ++r.unlisted;
}

// Typographic characters a spreadsheet puts in for plain ones, and what they
// become.
const char* typographic(std::uint32_t cp) {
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
    static const char kPlain[] = "AAAAAAACEEEEIIIIDNOOOOO.OUUUUYTsaaaaaaaceeeeiiiidnooooo.ouuuuyty";
    if (cp < 0xC0 || cp > 0xFF) return 0;
    char c = kPlain[cp - 0xC0];
    return c == '.' ? 0 : c;
}

std::string code_point_name(std::uint32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// The UTF-8 sequence at s[i]: its length (1 to 4) with its code point, or 0
// when the bytes there are not UTF-8 (cut short, overlong, a surrogate, out of
// range).
std::size_t utf8_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c >= 0xF5) return 0;
    cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : c & 0x1Fu;
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= s.size()) return 0;
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3Fu);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return static_cast<std::size_t>(extra) + 1;
}

// Whether a character shows as itself on a terminal. Control characters (C0,
// DEL and C1, which some terminals obey as commands), line and paragraph
// separators, invisible format characters (soft hyphen, zero-width and
// direction marks, the byte-order mark, variation selectors, tags) and
// noncharacters do not.
bool shows_as_itself(std::uint32_t cp) {
    static const std::uint32_t kHidden[][2] = {
        {0x0000, 0x001F},  {0x007F, 0x009F}, {0x00AD, 0x00AD},   {0x034F, 0x034F},
        {0x0600, 0x0605},  {0x061C, 0x061C}, {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},  {0x08E2, 0x08E2}, {0x115F, 0x1160},   {0x17B4, 0x17B5},
        {0x180B, 0x180F},  {0x200B, 0x200F}, {0x2028, 0x202E},   {0x2060, 0x206F},
        {0x3164, 0x3164},  {0xFDD0, 0xFDEF}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},  {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF}};
    if ((cp & 0xFFFE) == 0xFFFE) return false;  // U+FFFE, U+FFFF and their kin in every plane
    for (const auto& range : kHidden)
        if (cp >= range[0] && cp <= range[1]) return false;
    return true;
}

// The characters of a cell that a message quotes.
constexpr std::size_t kQuotedMax = 40;

// Text as a message or a comment shows it: its first max characters (then
// "..." when there are more), each byte of a character that does not show as
// itself, and each byte that is not UTF-8, written \xNN.
std::string shown_text(std::string_view text, std::size_t max = std::string_view::npos) {
    std::string out;
    std::size_t i = 0;
    for (std::size_t shown = 0; i < text.size() && shown < max; ++shown) {
        std::uint32_t cp = 0;
        std::size_t n = utf8_at(text, i, cp);
        if (n != 0 && shows_as_itself(cp)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        for (std::size_t end = i + std::max<std::size_t>(n, 1); i < end; ++i) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += buf;
        }
    }
    if (i < text.size()) out += "...";
    return out;
}

// A cell for a message, in single quotes: its first kQuotedMax characters.
std::string quote_cell(std::string_view cell) { return "'" + shown_text(cell, kQuotedMax) + "'"; }

// A cell's text as the game's font can show it: UTF-8 decoded, typographic
// quotes and dashes made plain, line breaks and tabs made spaces, runs of
// spaces made one, the ends trimmed. False with the reason when a character
// cannot be shown.
bool plain_text(std::string_view cell, std::string& out, std::string& why) {
    std::string s;
    for (std::size_t i = 0; i < cell.size();) {
        unsigned char c = static_cast<unsigned char>(cell[i]);
        if (c < 0x80) {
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
        if (const char* t = typographic(cp)) {
            s += t;
        } else {
            why = quote_cell(cell.substr(i, n)) + " (" + code_point_name(cp) +
                  ") is not in the game's font";
            if (char p = plain_letter(cp)) why += std::string("; write ") + p;
            return false;
        }
        i += n;
    }
    out.clear();
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return true;
}

// A header cell as a column key: lower case, without spaces, '_' and '-'.
std::string column_key(std::string_view cell) {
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
const char* const kPhraseColumns[] = {"category", "type", "phrase"};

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
std::string_view cell(const CsvRow& row, int k) { return row.cell(static_cast<std::size_t>(k)); }

bool row_blank(const CsvRow& row) {
    return row.text.find_first_not_of(" \t\r\n") == std::string::npos;
}

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void import_questions(const std::vector<CsvRow>& rows, const std::vector<int>& column,
                      const std::string& file, ImportResult& r) {
    static const char* const names[5] = {"question", "answer", "wrong1", "wrong2", "wrong3"};
    for (std::size_t n = 1; n < rows.size(); ++n) {
        const CsvRow& row = rows[n];
        if (row_blank(row)) continue;
        std::string at = at_line(file, row.line);
        std::size_t before = r.problems();
        Question q;
        q.line = row.line;
        for (int f = 0; f < 12; ++f) {
            std::string text;
            if (column[f] >= 0) {
                std::string why;
                if (!plain_text(cell(row, column[f]), text, why)) {
                    problem(r, [&] { return at + kQuestionColumns[f] + ": " + why; });
                    continue;
                }
            }
            if (f == 10) {
                if (text.empty()) continue;
                if (!parse_label(text, true) || text.front() == '\'') {
                    problem(r,
                            [&] { return at + "category: unknown category " + quote_cell(text); });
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
                std::string why = topic_problem(text);
                if (!why.empty()) r.errors.push_back(at + "topic: " + why);
                q.topic = text;
                continue;
            }
            int field = f % 5;
            std::size_t max = field == 0 ? kQuestionMax : kAnswerMax;
            if (f < 5 && text.empty()) {
                problem(r, [&] {
                    return at + (f >= 2 ? "missing wrong answer: " : "") + "the " + names[f] +
                           " cell is empty";
                });
                continue;
            }
            if (text.size() > max) {
                problem(r, [&] {
                    return at + kQuestionColumns[f] + ": too long for the screen (" +
                           std::to_string(text.size()) + " characters; at most " +
                           std::to_string(max) + ")";
                });
                continue;
            }
            if (f < 5) {
                q.shown[field] = text;
                q.spoken[field] = text;
            } else if (!text.empty()) {
                q.spoken[field] = text;
            }
        }
        if (r.problems() == before) {
            for (int a = 1; a < 5; ++a)
                for (int b = a + 1; b < 5; ++b)
                    if (lower_ascii(q.shown[a]) == lower_ascii(q.shown[b]))
                        problem(r, [&] {
                            return at + names[a] + " and " + names[b] +
                                   " are the same: " + quote_cell(q.shown[a]);
                        });
        }
        if (r.problems() == before) r.questions.push_back(q);
    }
}

void import_phrases(const std::vector<CsvRow>& rows, const std::vector<int>& column,
                    const std::string& file, ImportResult& r) {
    for (std::size_t n = 1; n < rows.size(); ++n) {
        const CsvRow& row = rows[n];
        if (row_blank(row)) continue;
        std::string at = at_line(file, row.line);
        std::size_t before = r.problems();
        std::string text[3];
        for (int f = 0; f < 3; ++f) {
            std::string why;
            if (!plain_text(cell(row, column[f]), text[f], why))
                problem(r, [&] { return at + kPhraseColumns[f] + ": " + why; });
            else if (text[f].empty())
                problem(r, [&] { return at + "the " + kPhraseColumns[f] + " cell is empty"; });
        }
        if (r.problems() != before) continue;
        Puzzle p;
        p.line = row.line;
        std::optional<char> c = parse_label(text[0], true);
        if (!c || text[0].front() == '\'')
            problem(r, [&] { return at + "category: unknown category " + quote_cell(text[0]); });
        std::optional<char> t = parse_label(text[1], false);
        if (!t || text[1].front() == '\'')
            problem(r, [&] { return at + "type: unknown answer type " + quote_cell(text[1]); });
        p.text = lower_ascii(text[2]);
        for (char ch : p.text) {
            if (ch != ' ' && (ch < 'a' || ch > 'z')) {
                problem(r, [&] {
                    return at + "phrase: '" + std::string(1, ch) +
                           "' cannot be typed in the puzzle; use only letters and spaces";
                });
                break;
            }
        }
        if (p.text.size() > static_cast<std::size_t>(kPuzzleMax))
            problem(r, [&] {
                return at + "phrase: too long for the puzzle (" + std::to_string(p.text.size()) +
                       " characters; at most " + std::to_string(kPuzzleMax) + ")";
            });
        if (r.problems() != before) continue;
        p.category = *c;
        p.type = *t;
        r.phrases.push_back(p);
    }
}

}  // namespace

// ---------------------------------------------------------------- CSV

std::vector<CsvRow> parse_csv(std::string_view text, const std::string& file,
                              std::vector<std::string>& errors, std::size_t* unlisted) {
    std::vector<CsvRow> rows;
    std::size_t listed = 0;
    auto fault = [&](int line, const std::string& why) {
        if (listed < kProblemsListed) {
            errors.push_back(at_line(file, line) + why);
            ++listed;
        } else if (unlisted) {
            ++*unlisted;
        }
    };
    if (text.size() > UINT32_MAX) {
        errors.push_back(file + ": is larger than the 4 GiB a CSV file may hold");
        return rows;
    }
    std::size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    int line = 1;
    while (i < text.size()) {
        if (rows.size() == kCsvRowsMax) {
            fault(line, "more than " + std::to_string(kCsvRowsMax) +
                            " rows; a sheet holds at most " + std::to_string(kQuestionCount) +
                            " questions or " + std::to_string(kPhraseCount) + " phrases");
            return rows;
        }
        CsvRow row;
        row.line = line;
        bool done = false;
        while (!done) {
            if (i < text.size() && text[i] == '"') {
                // A quoted field: up to the closing quote; "" is one quote.
                int opened = line;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    char c = text[i++];
                    if (c == '"') {
                        if (i < text.size() && text[i] == '"') {
                            row.text += '"';
                            ++i;
                        } else {
                            closed = true;
                            break;
                        }
                    } else {
                        if (c == '\n') ++line;
                        row.text += c;
                    }
                }
                if (!closed) {
                    fault(opened, "a quoted cell is not closed before the end of the file");
                    return rows;
                }
                if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    fault(line,
                          "text after the closing quote of a cell (a quote inside a quoted cell "
                          "is written twice: \"\")");
                    // Skip to the end of the record's line and go on.
                    while (i < text.size() && text[i] != '\n') ++i;
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\n' &&
                       !(text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')))
                    row.text += text[i++];
            }
            row.ends.push_back(static_cast<std::uint32_t>(row.text.size()));
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
            ++line;
            done = true;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---------------------------------------------------------------- import

ImportResult import_csv(std::string_view text, const std::string& file) {
    ImportResult r;
    std::vector<CsvRow> rows = parse_csv(text, file, r.errors, &r.unlisted);
    if (r.problems() > 0) return r;
    return import_rows(std::move(rows), file);
}

ImportResult import_rows(std::vector<CsvRow> rows, const std::string& file) {
    ImportResult r;
    if (rows.empty()) {
        r.errors.push_back(file + ": the file is empty; it needs a header row naming the columns");
        return r;
    }
    // The header names the columns; their keys decide the kind. A key is
    // made again where it is wanted rather than kept, so that a header of a
    // million cells costs a bit a cell.
    const CsvRow& header = rows[0];
    std::string at = at_line(file, header.line);
    auto key_of = [&](std::size_t k) {
        std::string plain, why;
        return plain_text(header.cell(k), plain, why) ? column_key(plain) : std::string();
    };
    std::vector<bool> named(header.size());
    bool questions = false, phrases = false;
    for (std::size_t k = 0; k < header.size(); ++k) {
        std::string plain, why;
        if (!plain_text(header.cell(k), plain, why))
            problem(r, [&] { return at + "column " + quote_cell(header.cell(k)) + ": " + why; });
        std::string key = column_key(plain);
        named[k] = !key.empty();
        questions = questions || key == "question";
        phrases = phrases || key == "phrase";
    }
    if (questions == phrases) {
        problem(r, [&] {
            return at + (questions ? "the header names both a question and a phrase column"
                                   : "the header names neither a question nor a phrase column "
                                     "(question columns: " +
                                         column_list(true) +
                                         "; phrase columns: " + column_list(false) + ")");
        });
        return r;
    }
    r.kind = questions ? ImportResult::Questions : ImportResult::Phrases;
    std::size_t count = questions ? std::size(kQuestionColumns) : std::size(kPhraseColumns);
    const char* const* names = questions ? kQuestionColumns : kPhraseColumns;
    std::vector<int> column(count, -1);
    std::vector<std::string> name_keys;
    for (std::size_t c = 0; c < count; ++c) name_keys.push_back(column_key(names[c]));
    for (std::size_t k = 0; k < header.size(); ++k) {
        if (!named[k]) continue;  // an unnamed column: must stay empty
        std::string key = key_of(k);
        std::size_t c = 0;
        while (c < count && name_keys[c] != key) ++c;
        if (c == count) {
            problem(r, [&] {
                return at + "unknown column " + quote_cell(header.cell(k)) +
                       " (the columns are: " + column_list(questions) + ")";
            });
        } else if (column[c] >= 0) {
            problem(r, [&] { return at + "two columns named " + names[c]; });
        } else {
            column[c] = static_cast<int>(k);
        }
    }
    std::size_t required = questions ? 5 : 3;
    for (std::size_t c = 0; c < required; ++c)
        if (column[c] < 0) problem(r, [&] { return at + "no " + names[c] + " column"; });
    if (r.problems() > 0) return r;

    // Cells only under named columns (empty cells past the header, or under
    // an unnamed column, are what spreadsheets write for formatted blanks).
    std::size_t width = header.size();
    for (std::size_t n = 1; n < rows.size(); ++n) {
        CsvRow& row = rows[n];
        for (std::size_t k = 0; k < row.size(); ++k) {
            if ((k < width && named[k]) ||
                row.cell(k).find_first_not_of(" \t") == std::string_view::npos)
                continue;
            problem(r, [&] {
                return at_line(file, row.line) + "cell " + std::to_string(k + 1) +
                       " is under no named column (the header names " + std::to_string(width) +
                       " cells)";
            });
            break;
        }
        if (row.size() > width) {
            row.ends.resize(width);
            row.text.resize(row.ends.back());
        }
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
        int line = questions ? r.questions[want].line : r.phrases[want].line;
        problem(r, [&] {
            return at_line(file, line) + what + " " + std::to_string(want + 1) +
                   (got > want + 1 ? " and the " + std::to_string(got - want - 1) + " after it are"
                                   : " is") +
                   " too many: the game reads exactly " + std::to_string(want);
        });
    }
    if (got == 0 && r.problems() == 0)
        r.errors.push_back(file + ": no " + what + " rows below the header");
    return r;
}

std::string imported_source(const ImportResult& r, const std::string& file) {
    bool questions = r.kind == ImportResult::Questions;
    std::size_t want = questions ? kQuestionCount : kPhraseCount;
    std::size_t got = questions ? r.questions.size() : r.phrases.size();
    // The name as it shows, so that no line break in it ends the comment.
    std::string head = "# Imported from " + shown_text(fs::path(file).filename().string()) +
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
        for (std::size_t n = 0; n < want && got > 0; ++n) all.push_back(r.questions[n % got]);
        return head + write_questions(all);
    }
    std::vector<Puzzle> all;
    for (std::size_t n = 0; n < want && got > 0; ++n) all.push_back(r.phrases[n % got]);
    return head + write_phrases(all);
}

std::string quoted(std::string_view text) { return quote_cell(text); }

int import_command(const std::vector<std::string>& csv_files, const std::string& out_dir,
                   std::string& log) {
    std::vector<std::string> errors;  // listed: at most kProblemsListed a file
    std::vector<std::string> more;    // "file: N more problems not listed"
    std::size_t problems = 0;
    std::map<std::string, std::string> outputs;  // file name -> text
    std::map<std::string, std::string> source_of;
    std::string notes, skipped;
    for (const std::string& path : csv_files) {
        // The name as messages show it: a file name may hold anything.
        std::string file = shown_text(path);
        std::string why;
        std::optional<Bytes> data = read_input(path, kTextMax, why);
        if (!data) {
            errors.push_back(file + ": " + why);
            ++problems;
            continue;
        }
        ImportResult r = import_text(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), file);
        data.reset();
        skipped += skipped_lines(r, file);
        errors.insert(errors.end(), r.errors.begin(), r.errors.end());
        problems += r.problems();
        if (r.unlisted > 0)
            more.push_back(file + ": " + std::to_string(r.unlisted) + " more problem" +
                           (r.unlisted == 1 ? "" : "s") + " not listed");
        if (r.problems() > 0) continue;
        bool questions = r.kind == ImportResult::Questions;
        std::string name = questions ? "questions.txt" : "phrases.txt";
        if (source_of.count(name)) {
            errors.push_back(file + ": holds " + (questions ? "questions" : "phrases") + " as " +
                             source_of[name] + " does; import one file of each kind");
            ++problems;
            continue;
        }
        source_of[name] = file;
        outputs[name] = imported_source(r, path);
        std::size_t got = questions ? r.questions.size() : r.phrases.size();
        std::size_t want = questions ? kQuestionCount : kPhraseCount;
        if (!r.licence.empty())
            notes += file + ": these questions are under " + r.licence +
                     "; keep the licence with the set\n";
        notes += file + (r.format.empty() ? "" : " (" + r.format + ")") + ": " +
                 std::to_string(got) + (questions ? " question" : " phrase") +
                 (got == 1 ? "" : "s") + " into " + shown_text((fs::path(out_dir) / name).string());
        if (got < want)
            notes += " (repeated to fill the " + std::to_string(want) + " the game draws from)";
        notes += "\n";
    }
    log += skipped;
    if (problems > 0) {
        for (const std::string& e : errors) log += e + "\n";
        for (const std::string& m : more) log += m + "\n";
        log += std::to_string(problems) + " problem" + (problems == 1 ? "" : "s") +
               " found; nothing written\n";
        return 1;
    }
    // Both files or neither.
    OutputSet out;
    for (const auto& [name, text] : outputs)
        out.add_text((fs::path(out_dir) / name).string(), text);
    std::string why;
    if (!out.commit(why)) {
        log += shown_text(why) + "\nnothing written\n";
        return 1;
    }
    log += notes;
    return 0;
}

}  // namespace qdb
