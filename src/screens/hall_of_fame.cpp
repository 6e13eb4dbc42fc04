// The hall of fame: two top-ten tables kept in hof.dat (the best scores and
// the best points per square), the game's winners entered into both, the
// tables shown with the new rows in light red, then the play-again prompt.
#include "screens/hall_of_fame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/turn_flow.h"
#include "platform/platform.h"
#include "services/ega.h"
#include "services/narration.h"
#include "services/screen.h"
#include "state/game_state.h"

namespace {

void clear_tables(hof_table tables[2]) {
    for (int t = 0; t < 2; t++) {
        for (auto &entry : tables[t].row) {
            std::memset(entry.name, 0, sizeof entry.name);
            entry.value = 0;
        }
        std::memset(tables[t].mark, -1, sizeof tables[t].mark);
    }
}

// Reads one entry; false when the file ended inside it (what was read of the
// name stays, an incomplete value counts as 0).
bool read_entry(FILE *f, hof_entry &entry) {
    for (int i = 0; i < 11; i++) {
        char c;
        if (std::fread(&c, 1, 1, f) != 1) return false;
        entry.name[i] = c;
        if (c == 0) break;
    }
    entry.name[10] = 0;  // an 11-byte name without its zero byte keeps 10
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    entry.value =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

}  // namespace

bool hof_load(hof_table tables[2]) {
    clear_tables(tables);
    FILE *f = plat_fopen("hof.dat", "rb");
    if (!f) return !plat_file_exists("hof.dat");
    bool whole = true, more = true;
    for (int t = 0; t < 2 && more; t++)
        for (auto &entry : tables[t].row)
            if (!read_entry(f, entry)) {
                // The end of the file is no fault; a failing read is.
                whole = !std::ferror(f);
                more = false;
                break;
            }
    std::fclose(f);
    return whole;
}

void hof_insert(hof_table &table, const char *name, int32_t value) {
    int j = 0;
    while (j < 10 && table.row[j].value > value) j++;
    if (j == 10) return;
    for (int r = 9; r > j; r--) table.row[r] = table.row[r - 1];
    for (auto &mark : table.mark) {
        if (mark < j) continue;
        mark = mark == 9 ? -1 : int8_t(mark + 1);
    }
    std::memset(table.row[j].name, 0, sizeof table.row[j].name);
    std::strncpy(table.row[j].name, name, 10);
    table.row[j].value = value;
    for (auto &mark : table.mark) {
        if (mark == -1) {
            mark = int8_t(j);
            break;
        }
    }
}

size_t hof_encode(const hof_table tables[2], uint8_t out[HOF_MAX_BYTES]) {
    size_t n = 0;
    for (int t = 0; t < 2; t++) {
        for (const auto &entry : tables[t].row) {
            size_t len = strnlen(entry.name, 10);
            std::memcpy(out + n, entry.name, len);
            n += len;
            out[n++] = 0;
            uint32_t v = uint32_t(entry.value);
            for (int b = 0; b < 4; b++) out[n++] = uint8_t(v >> (8 * b));
        }
    }
    return n;
}

int32_t points_per_square(int32_t score) {
    return score * 10 / (int32_t(num_rounds) * int32_t(questions_per_round));
}

namespace {

// Builds the column text from the right: at most eight digits of the value,
// a comma after the given digit counts when more digits follow, and for the
// points a point after the tenths.
void format_column(int32_t value, bool tenths, char out[16]) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", int(value));
    if (n > 8) n = 8;
    const char *d = digits + std::strlen(digits) - n;  // the lowest n digits
    char rev[16];
    int len = 0;
    int comma1 = tenths ? 4 : 3, comma2 = tenths ? 7 : 6;
    for (int i = 1; i <= n; i++) {
        rev[len++] = d[n - i];
        if (tenths && i == 1) rev[len++] = '.';
        if ((i == comma1 || i == comma2) && i < n) rev[len++] = ',';
    }
    for (int i = 0; i < len; i++) out[i] = rev[len - 1 - i];
    out[len] = 0;
}

}  // namespace

void format_score(int32_t value, char out[16]) { format_column(value, false, out); }
void format_points(int32_t value, char out[16]) { format_column(value, true, out); }

namespace {

// Draws a number column one character at a time from the right, the last
// character at x.
void draw_column(const char *text, int x, int y) {
    int len = int(std::strlen(text));
    for (int i = len - 1; i >= 0; i--) {
        char c[2] = {text[i], 0};
        outtextxy(x - 8 * (len - 1 - i), y, c);
    }
}

bool marked(const hof_table &table, int row) {
    for (int8_t mark : table.mark)
        if (mark == row) return true;
    return false;
}

void draw_hall(const hof_table tables[2]) {
    ega_fill_box(0, 0, 350, 80, 0);
    ega_fill_box(0, 0, 350, 80, 1);
    ega_panel(208, 2, 21, 28, 0, 8);
    ega_panel(104, 28, 21, 12, 0, 8);
    ega_panel(424, 28, 21, 16, 0, 8);
    ega_panel(120, 56, 21, 8, 0, 8);
    ega_panel(456, 56, 21, 8, 0, 8);
    for (int j = 0; j < 10; j++) {
        int y = 86 + 24 * j;
        ega_panel(48, y, 21, 12, 0, 8);
        ega_panel(160, y, 21, 12, 0, 8);
        ega_panel(304, y, 21, 4, 0, 8);
        ega_panel(384, y, 21, 12, 0, 8);
        ega_panel(496, y, 21, 12, 0, 8);
    }
    ega_panel(8, 328, 21, 78, 0, 8);

    setcolor(15);
    prime_text();
    outtextxy(216, 9, "Quadrelle(tm) Hall of Fame");
    outtextxy(112, 35, "HIGH SCORE");
    outtextxy(436, 35, "POINTS/SQUARE");
    outtextxy(128, 63, "TOP 10");
    outtextxy(464, 63, "TOP 10");

    char text[16];
    for (int j = 0; j < 10; j++) {
        int y = 93 + 24 * j;
        const hof_entry &high = tables[0].row[j];
        setcolor(marked(tables[0], j) ? 12 : 15);
        if (high.name[0]) {
            outtextxy(56, y, high.name);
            format_score(high.value, text);
            draw_column(text, 240, y);
        }
        setcolor(15);
        if (j < 9) {
            char number[2] = {char('1' + j), 0};
            outtextxy(316, y, number);
        } else {
            outtextxy(312, 309, "10");
        }
        const hof_entry &pps = tables[1].row[j];
        setcolor(marked(tables[1], j) ? 12 : 15);
        if (pps.name[0]) {
            outtextxy(392, y, pps.name);
            format_points(pps.value, text);
            draw_column(text, 576, y);
        }
    }
}

// For the listening mode: both tables in words, the new rows named.
void tell_hall(const hof_table tables[2]) {
    std::string s;
    char text[16];
    for (int t = 0; t < 2; t++) {
        s += t == 0 ? "High scores: " : "Points per square: ";
        for (int j = 0; j < 10; j++) {
            const hof_entry &e = tables[t].row[j];
            if (!e.name[0]) continue;
            if (t == 0)
                format_score(e.value, text);
            else
                format_points(e.value, text);
            std::string value = text;
            value.erase(0, value.find_first_not_of(' '));
            s += std::to_string(j + 1) + ", " + e.name + ", " + value +
                 (marked(tables[t], j) ? ", new. " : ". ");
        }
    }
    narrate_hall(s.c_str());
}

}  // namespace

int hall_of_fame() {
    hof_table tables[2];
    // Held from the read to the write, so that a game finishing beside this
    // one in the same folder keeps its winners and this one its own; the
    // tables shown then hold that game's entries too.
    plat_hold_file("hof.dat");
    bool readable = hof_load(tables);
    for (uint8_t w : winners)
        if (w != 255) hof_insert(tables[0], player_name[w], player_score[w]);
    for (uint8_t w : winners)
        if (w != 255) hof_insert(tables[1], player_name[w], points_per_square(player_score[w]));

    // Replaced through a temporary file, so a failed or interrupted save
    // leaves the old tables whole. A failure is not reported. A file that is
    // there but could not be read in full is never replaced: its tables
    // would be lost.
    uint8_t bytes[HOF_MAX_BYTES];
    size_t size = hof_encode(tables, bytes);
    if (readable) plat_replace_file("hof.dat", "wb", bytes, size);
    plat_release_file("hof.dat");

    draw_hall(tables);
    tell_hall(tables);
    return end_game_prompt(1);
}
