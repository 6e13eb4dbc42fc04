// What the readers of other question formats share: each gathers its
// questions as found, and import_found turns them into rows under one
// header for import_rows, so they meet the same checks as a sheet's rows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qdb.h"

namespace qdb::formats {

// A multiple-choice question as a reader found it.
struct Found {
    int line = 0;
    std::string question;
    std::vector<std::string> right, wrong;
    std::string category;  // a category name, or empty
};

// "file:line: "
std::string at(const std::string& file, int line);

// The import of the questions found: one with other than one right and
// three wrong answers is a fault of its own line; reader_errors (the
// reader's own faults) come first in line order with the rest. format names
// the format in the result.
ImportResult import_found(const std::vector<Found>& found, const std::string& file,
                          const char* format, std::vector<std::string> reader_errors,
                          std::vector<std::string> skipped);

// The lines of a text (LF or CRLF), without a UTF-8 byte-order mark.
std::vector<std::string_view> text_lines(std::string_view text);
std::string_view trim(std::string_view s);

// The game's category named by s (any case), or empty.
std::string category_named(std::string_view s);

// Whether a text looks like Aiken or GIFT.
bool looks_aiken(std::string_view text);
bool looks_gift(std::string_view text);

}  // namespace qdb::formats
