// import of any file: its format told by its content, and the questions of
// the formats other than our own sheets turned into a sheet's rows.
#include "formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qdb {

namespace formats {

// message_line reads the number back out of this prefix, so the two must keep the same shape.
std::string at(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

// The lines are views into text, which must outlive them. An empty line in the middle keeps its
// place, so a reader counting from 1 gets the file's own line numbers, while a final line break
// adds no line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> text_lines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Without this stop, end + 1 would wrap to 0 and the last line would be added for ever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Upper-cases s alone, so " Science" finds "SCIENCE", and hands back the game's spelling rather
// than the caller's.
std::string category_named(std::string_view s) {
    s = trim(s);
    for (int c = 0; c < 14; ++c) {
        std::string_view name = category_name(c);
        // The lengths are compared first because std::equal reads as many characters of s as name
        // has.
        if (name.size() == s.size() &&
            std::equal(name.begin(), name.end(), s.begin(), [](char a, char b) {
                return a == std::toupper(static_cast<unsigned char>(b));
            }))
            return std::string(name);
    }
    return "";
}

namespace {

// The line a message "file:N: ..." is about (0 for the file as a whole).
int message_line(const std::string& message, const std::string& file) {
    if (message.compare(0, file.size() + 1, file + ":") != 0) return 0;
    int line = 0;
    // The limit stops the sum before it can overflow an int. With no digit after the colon, as in
    // "file: no ...", the line stays 0.
    for (std::size_t i = file.size() + 1;
         i < message.size() && std::isdigit(static_cast<unsigned char>(message[i])) &&
         line < 10000000;
         ++i)
        line = line * 10 + (message[i] - '0');
    return line;
}

std::string answers_count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + " answer" + (n == 1 ? "" : "s");
}

}  // namespace

ImportResult import_found(const std::vector<Found>& found, const std::string& file,
                          const char* format, std::vector<std::string> reader_errors,
                          std::vector<std::string> skipped) {
    std::vector<CsvRow> rows;
    // These columns stand in the order in which the fields of each question are laid out below.
    rows.push_back({0, {"question", "answer", "wrong1", "wrong2", "wrong3", "category"}});
    for (const Found& f : found) {
        // This also guards the fixed indexes used for the row, right[0] and wrong[0] to wrong[2].
        if (f.right.size() != 1 || f.wrong.size() != 3) {
            reader_errors.push_back(at(file, f.line) + "the question has " +
                                    answers_count(f.right.size(), "right") + " and " +
                                    answers_count(f.wrong.size(), "wrong") +
                                    "; the game needs one right and three wrong");
            continue;
        }
        rows.push_back(
            {f.line, {f.question, f.right[0], f.wrong[0], f.wrong[1], f.wrong[2], f.category}});
    }
    ImportResult r;
    // One row is the header alone. The message about finding no questions is added when no other
    // fault explains that; skipped questions do not hold it back.
    if (rows.size() > 1) {
        r = import_rows(std::move(rows), file);
    } else if (reader_errors.empty()) {
        r.errors.push_back(file + ": no multiple-choice questions found in this " + format +
                           " file");
    }
    r.errors.insert(r.errors.end(), reader_errors.begin(), reader_errors.end());
    std::stable_sort(r.errors.begin(), r.errors.end(),
                     [&](const std::string& a, const std::string& b) {
                         return message_line(a, file) < message_line(b, file);
                     });
    r.kind = ImportResult::Questions;
    r.format = format;
    r.skipped = std::move(skipped);
    return r;
}

}  // namespace formats

namespace {

// A header cell as our sheets name a column: lower case, without spaces,
// '_' and '-'.
bool names_our_column(const std::string& cell) {
    std::string k;
    for (char c : cell)
        if (c != ' ' && c != '_' && c != '-' && c != '\t')
            k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k == "question" || k == "phrase";
}

}  // namespace

std::string skipped_lines(const ImportResult& r, const std::string& file) {
    std::string out;
    for (std::size_t n = 0; n < r.skipped.size() && n < kProblemsListed; ++n)
        out += r.skipped[n] + "\n";
    if (r.skipped.size() > kProblemsListed) {
        out += file + ": " + std::to_string(r.skipped.size() - kProblemsListed) +
               " more questions skipped\n";
    }
    return out;
}

std::string other_sources_note(const std::string& out_dir) {
    std::string missing;
    for (const char* name : {"phrases.txt", "pictures.txt"}) {
        std::error_code ec;
        // A path that cannot be examined counts as present, so the note names just the files found
        // to be missing.
        if (std::filesystem::exists(std::filesystem::path(out_dir) / name, ec) || ec) continue;
        missing += std::string(missing.empty() ? "" : " and ") + name;
    }
    if (missing.empty()) return "";
    return "note: " + out_dir + " has no " + missing +
           ", which build needs too: start the folder from the standard set (quadrelle-db dump "
           "/usr/share/games/quadrelle " +
           out_dir + ", or a copy of the game's data folder) and import into it again\n";
}

// The order of the tests matters: a sheet's header is looked for before Aiken and GIFT, since a
// cell holding "{=" could make the whole sheet look like GIFT.
ImportResult import_text(std::string_view text, const std::string& file) {
    std::string_view body =
        formats::trim(text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text);
    // The text goes on untrimmed, so line breaks before the brace still count towards the line of
    // a fault.
    if (!body.empty() && body.front() == '{') return import_opentdb(text, file);

    std::vector<std::string> csv_errors;
    std::vector<CsvRow> rows = parse_csv(text, file, csv_errors);
    if (int header = quiz_maker_header(rows); header >= 0) {
        // Rows under a quiz-maker header are used when the CSV parsed without a fault; otherwise
        // its faults are the whole result.
        if (csv_errors.empty()) return import_quiz_maker(rows, header, file);
        ImportResult r;
        r.errors = std::move(csv_errors);
        return r;
    }
    if (!rows.empty() &&
        std::any_of(rows[0].fields.begin(), rows[0].fields.end(), names_our_column))
        return import_csv(text, file);
    if (formats::looks_aiken(text)) return import_aiken(text, file);
    if (formats::looks_gift(text)) return import_gift(text, file);

    ImportResult r = import_csv(text, file);
    if (!r.errors.empty())
        r.errors.push_back(file +
                           ": import also reads the quiz-maker template's CSV export, Moodle's "
                           "Aiken and GIFT files and the Open Trivia Database's JSON; this file "
                           "is none of them");
    return r;
}

}  // namespace qdb
