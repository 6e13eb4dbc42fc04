// Fuzz target: quadrelle-db import. The input is a spreadsheet's CSV file;
// every message names the file and stays short, and what the import takes
// goes through the source it writes and back unchanged, as build reads it.
#include <string_view>

#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    check_import(qdb::import_csv(text, "in.csv"), "in.csv");
    return 0;
}
