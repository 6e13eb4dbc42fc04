// The quiz-maker spreadsheet template's CSV export: a few lines of
// instructions, then the header row ("Question - max 120 characters",
// "Answer 1 - max 75 characters" to "Answer 4 ...", "Time limit (sec) ...",
// "Correct answer(s) - choose at least one"), under it one question a row,
// the correct answer given by its number. Other columns (the time limit, a
// row number) are not read.
#include <cctype>

#include "formats.h"

namespace qdb {

namespace {

// How the template names a column: its heading before any " - ", "(" or
// dash, lower case, without spaces ("answer1", "correctanswer").
std::string heading_key(const std::string& cell) {
    std::string k;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        char c = cell[i];
        if (c == '(' || c == '-' || c == '\xE2') break;  // '\xE2' starts an en or em dash
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return k;
}

// The rows the header may be found in, below the template's instructions.
constexpr std::size_t kHeaderRowsMax = 30;

enum Column { kQuestion, kAnswer1, kCorrect = kAnswer1 + 4, kColumns };

std::vector<int> columns_of(const CsvRow& row) {
    static const char* const names[kColumns] = {"question", "answer1", "answer2",
                                                "answer3",  "answer4", "correctanswer"};
    std::vector<int> column(kColumns, -1);
    for (std::size_t k = 0; k < row.fields.size(); ++k) {
        std::string key = heading_key(row.fields[k]);
        for (int c = 0; c < kColumns; ++c)
            if (key == names[c] && column[c] < 0) column[c] = static_cast<int>(k);
    }
    return column;
}

const std::string& cell_at(const CsvRow& row, int k) {
    static const std::string none;
    return k >= 0 && static_cast<std::size_t>(k) < row.fields.size() ? row.fields[k] : none;
}

}  // namespace

int quiz_maker_header(const std::vector<CsvRow>& rows) {
    for (std::size_t n = 0; n < rows.size() && n < kHeaderRowsMax; ++n) {
        std::vector<int> c = columns_of(rows[n]);
        if (c[kQuestion] >= 0 && c[kAnswer1] >= 0 && c[kAnswer1 + 1] >= 0 && c[kCorrect] >= 0)
            return static_cast<int>(n);
    }
    return -1;
}

ImportResult import_quiz_maker(const std::vector<CsvRow>& rows, int header,
                               const std::string& file) {
    std::vector<int> column = columns_of(rows[header]);
    std::vector<formats::Found> found;
    std::vector<std::string> errors;
    for (std::size_t n = header + 1; n < rows.size(); ++n) {
        const CsvRow& row = rows[n];
        std::string answers[4];
        bool blank = formats::trim(cell_at(row, column[kQuestion])).empty() &&
                     formats::trim(cell_at(row, column[kCorrect])).empty();
        for (int a = 0; a < 4; ++a) {
            answers[a] = cell_at(row, column[kAnswer1 + a]);
            blank = blank && formats::trim(answers[a]).empty();
        }
        if (blank) continue;  // the template's empty rows, numbered or not
        std::string at = formats::at(file, row.line);
        formats::Found q;
        q.line = row.line;
        q.question = cell_at(row, column[kQuestion]);
        // The correct answers: numbers 1-4 separated by commas, semicolons
        // or spaces.
        bool correct[4] = {false, false, false, false};
        std::string_view given = formats::trim(cell_at(row, column[kCorrect]));
        bool bad = false;
        if (given.empty()) {
            errors.push_back(at + "the correct answer's cell is empty (give its number, 1 to 4)");
            continue;
        }
        for (std::size_t i = 0; i < given.size() && !bad;) {
            char c = given[i];
            if (c == ',' || c == ';' || c == ' ') {
                ++i;
            } else if (c >= '1' && c <= '4' &&
                       (i + 1 == given.size() ||
                        !std::isdigit(static_cast<unsigned char>(given[i + 1])))) {
                correct[c - '1'] = true;
                ++i;
            } else {
                errors.push_back(at + "the correct answer " + quoted(given) +
                                 " is not an answer's number, 1 to 4");
                bad = true;
            }
        }
        if (bad) continue;
        for (int a = 0; a < 4; ++a) {
            if (formats::trim(answers[a]).empty()) {
                if (correct[a]) {
                    errors.push_back(at + "the correct answer is " + std::to_string(a + 1) +
                                     ", but answer " + std::to_string(a + 1) + " is empty");
                    bad = true;
                }
                continue;
            }
            (correct[a] ? q.right : q.wrong).push_back(answers[a]);
        }
        if (!bad) found.push_back(q);
    }
    return formats::import_found(found, file, "quiz-maker template", std::move(errors), {});
}

}  // namespace qdb
