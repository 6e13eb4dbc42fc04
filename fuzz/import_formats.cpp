// Fuzz target: the other formats quadrelle-db import reads (Aiken, GIFT, the
// quiz-maker template, the Open Trivia Database's JSON). The input goes to
// the import that tells the format by the content, and to each reader as if
// it were of that reader's kind; each result is held to what a sheet's
// import is (import_check.h).
#include <string_view>

#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    check_import(qdb::import_text(text, "in.txt"), "in.txt");
    check_import(qdb::import_aiken(text, "in.txt"), "in.txt");
    check_import(qdb::import_gift(text, "in.txt"), "in.txt");
    check_import(qdb::import_opentdb(text, "in.txt"), "in.txt");
    std::vector<std::string> errors;
    std::vector<qdb::CsvRow> rows = qdb::parse_csv(text, "in.txt", errors);
    int header = qdb::quiz_maker_header(rows);
    if (errors.empty() && header >= 0)
        check_import(qdb::import_quiz_maker(rows, header, "in.txt"), "in.txt");
    (void)qdb::decode_html_entities(text);
    return 0;
}
