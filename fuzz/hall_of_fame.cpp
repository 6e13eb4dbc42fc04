// Fuzz target: the hall of fame save. The input is hof.dat; the tables are
// read, a winner entered, and the bytes written back must read as the same
// tables.
#include "screens/hall_of_fame.h"

#include <cstring>

#include "fuzz_support.h"
#include "state/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_setup();
    fuzz_put("hof.dat", data, size);
    fuzz_run({}, [] {
        hof_table tables[2];
        if (!hof_load(tables)) fuzz_fail("a readable file counts as unreadable");
        hof_insert(tables[0], "Winner", 1234);
        hof_insert(tables[1], "Winner", 246);
        uint8_t bytes[HOF_MAX_BYTES];
        size_t n = hof_encode(tables, bytes);
        if (n < 100 || n > HOF_MAX_BYTES) fuzz_fail("a save of impossible size");
        fuzz_put("hof.dat", bytes, n);
        hof_table again[2];
        hof_load(again);
        for (int t = 0; t < 2; t++)
            for (int r = 0; r < 10; r++)
                if (std::strcmp(again[t].row[r].name, tables[t].row[r].name) != 0 ||
                    again[t].row[r].value != tables[t].row[r].value)
                    fuzz_fail("the save does not read back as written");
        char text[16];
        for (const hof_table &t : tables)
            for (const hof_entry &e : t.row) {
                format_score(e.value, text);
                format_points(e.value, text);
            }
    });
    return 0;
}
