// The hall of fame: its screen, and its two top-ten tables in hof.dat.
#pragma once
#include <cstddef>
#include <cstdint>

int hall_of_fame();

// One top-ten table of hof.dat, entry 0 the best, with the marks of the rows
// entered during this call (-1: no mark).
struct hof_entry {
    char name[11];
    int32_t value;
};
struct hof_table {
    hof_entry row[10];
    int8_t mark[4];
};
constexpr size_t HOF_MAX_BYTES = 2 * 10 * (11 + 4);

// Both tables from hof.dat (0: high score, 1: points per square); whatever
// the file lacks stays empty. False when the file is there but could not be
// read in full (not opened, or a read failed): it must not be replaced.
bool hof_load(hof_table tables[2]);
// Enters a name into a table: above every entry of equal or lower value,
// shifting the rows below down (row 10 falls off); the row gets a mark.
void hof_insert(hof_table &table, const char *name, int32_t value);
// The bytes of hof.dat for both tables; returns their number.
size_t hof_encode(const hof_table tables[2], uint8_t out[HOF_MAX_BYTES]);
// A score's points per square, in tenths.
int32_t points_per_square(int32_t score);
// The texts of the two number columns (1,234,567 and 1,234.5).
void format_score(int32_t value, char out[16]);
void format_points(int32_t value, char out[16]);
