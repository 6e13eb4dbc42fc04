// The set-up form's file and rules, and the hall of fame's tables, file and
// number formats, without the screens.
#include <cstring>
#include <string>
#include <vector>

#include "screens/hall_of_fame.h"
#include "screens/setup_screen.h"
#include "state/game_state.h"
#include "support/fixtures.h"
#include "support/in_process.h"

namespace {

// ---- the hall of fame -------------------------------------------------------

struct FormatCase {
    // One number goes through both formats: 246 reads as 246 in the score column and as 24.6 in
    // the points column, where the last digit is the tenth.
    int32_t value;
    const char *score, *points;
};

// Groups of three are counted from the units, so 12345 becomes 12,345 as a score but 1,234.5 as
// points. Below ten tenths no digit stands before the point: 0 gives .0, not 0.0. The nine-digit
// 999999990 loses its leading digit in both columns.
TEST(HallOfFameFormat, ScoreAndPointsColumns) {
    const FormatCase cases[] = {
        {0, "0", ".0"},
        {5, "5", ".5"},
        {10, "10", "1.0"},
        {246, "246", "24.6"},
        {999, "999", "99.9"},
        {1000, "1,000", "100.0"},
        {9999, "9,999", "999.9"},
        {12345, "12,345", "1,234.5"},
        {1000000, "1,000,000", "100,000.0"},
        {1234567, "1,234,567", "123,456.7"},
        {12345678, "12,345,678", "1,234,567.8"},
        {99999999, "99,999,999", "9,999,999.9"},
        // At most eight digits: the column never grows past its panel.
        {999999990, "99,999,990", "9,999,999.0"},
    };
    for (const auto &c : cases) {
        // The longest text here, 9,999,999.9, takes 11 characters and its zero byte, so 16 bytes
        // hold either format.
        char text[16];
        format_score(c.value, text);
        EXPECT_STREQ(text, c.score) << c.value;
        format_points(c.value, text);
        EXPECT_STREQ(text, c.points) << c.value;
    }
}

// The result is in tenths: score * 10 / (rounds * questions), rounded down. 1234 over 10 * 5
// squares is 12340 / 50 = 246.8, kept as 246, which format_points shows as 24.6. The largest score
// times ten, 999999990, still fits in int32_t, and 50 * 25 = 1250 squares no longer fits in a
// byte.
TEST(HallOfFameFormat, PointsPerSquareTruncates) {
    struct {
        int32_t score;
        uint8_t rounds, questions;
        int32_t expected;
    } cases[] = {
        {1234, 10, 5, 246},
        {0, 3, 3, 0},
        {1, 3, 1, 3},
        {2, 3, 1, 6},
        {99999999, 1, 1, 999999990},
        {99999999, 50, 25, 799999},
    };
    for (const auto &c : cases) {
        // points_per_square takes only the score and reads the board size from these globals, so
        // they must be set before the call.
        num_rounds = c.rounds;
        questions_per_round = c.questions;
        EXPECT_EQ(points_per_square(c.score), c.expected) << c.score;
    }
}

// All bytes zero gives empty names and zero values. The marks need -1 instead, because 0 is a
// valid row number; -1 stands for no row.
hof_table empty_table() {
    hof_table t;
    std::memset(&t, 0, sizeof t);
    std::memset(t.mark, -1, sizeof t.mark);
    return t;
}

// Only the first name byte is set; the zeros from empty_table end the string. The marks stay -1,
// so these ten rows count as older entries.
hof_table full_table() {  // A 1000, B 900, ... J 100
    hof_table t = empty_table();
    for (int r = 0; r < 10; r++) {
        t.row[r].name[0] = char('A' + r);
        t.row[r].value = 1000 - 100 * r;
    }
    return t;
}

// The slash follows even an empty name, so ten empty rows read as ten slashes and a shifted row
// shows up in the comparison.
std::string names(const hof_table &t) {
    std::string s;
    for (const auto &e : t.row) s += std::string(e.name) + "/";
    return s;
}

std::vector<int> marks(const hof_table &t) { return {t.mark, t.mark + 4}; }

// The empty rows hold 0 too, so a score of 0 enters through the rule that an equal value goes
// above. The first free mark then takes its row number.
TEST(HallOfFameTable, FirstEntryOfAnEmptyTable) {
    hof_table t = empty_table();
    hof_insert(t, "Ann", 0);  // a score of 0 still enters
    EXPECT_STREQ(t.row[0].name, "Ann");
    EXPECT_EQ(t.row[0].value, 0);
    EXPECT_STREQ(t.row[1].name, "");
    EXPECT_EQ(marks(t), (std::vector<int>{0, -1, -1, -1}));
}

// F holds 1000 - 5 * 100 = 500. The new entry takes row 5, F moves to row 6 and J is lost.
TEST(HallOfFameTable, EqualValueGoesAboveAndRowTenDropsOut) {
    hof_table t = full_table();
    hof_insert(t, "New", 500);
    EXPECT_EQ(names(t), "A/B/C/D/E/New/F/G/H/I/");
    EXPECT_EQ(t.row[5].value, 500);
    EXPECT_EQ(t.row[6].value, 500);
    EXPECT_EQ(marks(t), (std::vector<int>{5, -1, -1, -1}));
}

TEST(HallOfFameTable, LowerThanAllTenDoesNotEnter) {
    hof_table t = full_table();
    hof_insert(t, "Low", 99);
    EXPECT_EQ(names(t), "A/B/C/D/E/F/G/H/I/J/");
    EXPECT_EQ(marks(t), (std::vector<int>{-1, -1, -1, -1}));
}

// D holds 700 in row 3. P1 takes that row, then P3 takes it as well and pushes P1 to row 4, so
// mark 0 must go from 3 to 4 while mark 1 gets 3.
TEST(HallOfFameTable, TiedWinnersStandInAdjacentRowsLaterAbove) {
    hof_table t = full_table();
    hof_insert(t, "P1", 700);
    hof_insert(t, "P3", 700);
    EXPECT_EQ(names(t), "A/B/C/P3/P1/D/E/F/G/H/");
    EXPECT_EQ(marks(t), (std::vector<int>{4, 3, -1, -1}));
}

TEST(HallOfFameTable, MarksMoveWithTheirRowsAndFallOffTheBottom) {
    hof_table t = full_table();
    hof_insert(t, "W", 100);  // row 9, J pushed out
    EXPECT_EQ(marks(t), (std::vector<int>{9, -1, -1, -1}));
    hof_insert(t, "X", 2000);  // everything shifts: W falls off with its mark
    EXPECT_EQ(names(t), "X/A/B/C/D/E/F/G/H/I/");
    EXPECT_EQ(marks(t), (std::vector<int>{0, -1, -1, -1}));  // the freed mark is used again
    // 950 lies between A in row 1 and B in row 2, so Y takes row 2. X stands above that row and
    // its mark stays 0.
    hof_insert(t, "Y", 950);
    EXPECT_EQ(names(t), "X/A/Y/B/C/D/E/F/G/H/");
    EXPECT_EQ(marks(t), (std::vector<int>{0, 2, -1, -1}));
}

class HofFile : public TempDirTest {};

// Builds the expected bytes without hof_encode: 246 becomes F6 00 00 00 after the name's zero
// byte. An entry takes the name length plus 5 bytes.
std::vector<uint8_t> entry(const std::string &name, int32_t v) {
    std::vector<uint8_t> b(name.begin(), name.end());
    b.push_back(0);
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return b;
}

TEST_F(HofFile, EncodesNamesWithTheirZeroByteAndLittleEndianValues) {
    hof_table t[2] = {empty_table(), empty_table()};
    hof_insert(t[0], "Ann", 0x01020304);
    hof_insert(t[1], "Bo", 246);
    uint8_t out[HOF_MAX_BYTES];
    size_t n = hof_encode(t, out);
    std::vector<uint8_t> expected = entry("Ann", 0x01020304);
    // Empty rows are written too, as five zero bytes, so the reader needs no row count.
    for (int i = 1; i < 10; i++) {
        auto e = entry("", 0);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    auto e = entry("Bo", 246);
    expected.insert(expected.end(), e.begin(), e.end());
    for (int i = 1; i < 10; i++) {
        auto z = entry("", 0);
        expected.insert(expected.end(), z.begin(), z.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), expected);
    EXPECT_EQ(n, 105u);  // 100 bytes of empty entries and 5 name bytes
}

TEST_F(HofFile, ReadsWhatWasWritten) {
    hof_table t[2] = {full_table(), full_table()};
    // Ten letters is the longest name that is kept whole; the negative value below checks the sign
    // in the very last entry.
    std::strcpy(t[0].row[3].name, "TenLetters");
    t[1].row[9].value = -5;
    uint8_t out[HOF_MAX_BYTES];
    size_t n = hof_encode(t, out);
    write_file("hof.dat", std::vector<uint8_t>(out, out + n));
    hof_table back[2];
    hof_load(back);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(names(back[k]), names(t[k]));
        for (int r = 0; r < 10; r++) EXPECT_EQ(back[k].row[r].value, t[k].row[r].value);
        // Marks are not part of the file. back starts uninitialised, so the -1 values come from
        // hof_load.
        EXPECT_EQ(marks(back[k]), (std::vector<int>{-1, -1, -1, -1}));
    }
}

TEST_F(HofFile, MissingFileGivesEmptyTables) {
    hof_table t[2];
    // The filler makes sure that the zeros and -1 marks checked below were set by hof_load.
    std::memset(t, 0x55, sizeof t);
    hof_load(t);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(names(t[k]), "//////////");
        for (const auto &e : t[k].row) EXPECT_EQ(e.value, 0);
        EXPECT_EQ(marks(t[k]), (std::vector<int>{-1, -1, -1, -1}));
    }
}

// A name cut short keeps the letters read, but a value cut short counts as 0: the bytes 7, 0 do
// not give 7.
TEST_F(HofFile, FileEndingEarlyKeepsWhatWasRead) {
    struct {
        std::vector<uint8_t> bytes;
        std::string row0, row1;
        int32_t value0;
    } cases[] = {
        {{}, "", "", 0},
        {{'A', 'n'}, "An", "", 0},                       // inside a name
        {{'A', 'n', 'n', 0, 7, 0}, "Ann", "", 0},        // inside a value
        {{'A', 0, 7, 0, 0, 0, 'B', 'o'}, "A", "Bo", 7},  // inside the next name
    };
    for (const auto &c : cases) {
        write_file("hof.dat", c.bytes);
        hof_table t[2];
        hof_load(t);
        EXPECT_EQ(t[0].row[0].name, c.row0);
        EXPECT_EQ(t[0].row[0].value, c.value0);
        EXPECT_EQ(t[0].row[1].name, c.row1);
        EXPECT_EQ(t[0].row[1].value, 0);
        EXPECT_EQ(names(t[1]), "//////////");
    }
}

// The name ends after eleven bytes even without a zero; K is dropped and the value starts at the
// next byte. Searching on for a zero would swallow the 9 and misplace Zed.
TEST_F(HofFile, ElevenByteNameWithoutZeroIsCutToTen) {
    std::vector<uint8_t> bytes = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H',
                                  'I', 'J', 'K', 9,   0,   0,   0};
    auto next = entry("Zed", 3);
    bytes.insert(bytes.end(), next.begin(), next.end());
    write_file("hof.dat", bytes);
    hof_table t[2];
    hof_load(t);
    EXPECT_STREQ(t[0].row[0].name, "ABCDEFGHIJ");
    EXPECT_EQ(t[0].row[0].value, 9);
    EXPECT_STREQ(t[0].row[1].name, "Zed");
    EXPECT_EQ(t[0].row[1].value, 3);
}

// ---- the set-up form ------------------------------------------------------

class SetupFile : public TempDirTest {};

std::string cells() {
    std::string s;
    for (const auto &c : setup_cell) s += c[0];
    return s;
}

// Short input is padded with spaces to 44 cells: 0-1 rounds, 2-3 questions, then ten for each of
// the four names from cell 4. The zero in the second byte makes a cell a one-character string.
void set_cells(const std::string &s) {
    for (int i = 0; i < 44; i++) {
        setup_cell[i][0] = i < int(s.size()) ? s[i] : ' ';
        setup_cell[i][1] = 0;
    }
}

TEST_F(SetupFile, MissingFileGivesAnEmptyForm) {
    set_cells(std::string(44, 'x'));
    load_setup_form();
    EXPECT_EQ(cells(), std::string(44, ' '));
}

TEST_F(SetupFile, ShortFileLeavesTheRestBlankAndLongFileIsReadTo44) {
    std::string short_form = "1 2 Ann";
    write_file("playcfg.dat", bytes(short_form.begin(), short_form.end()));
    load_setup_form();
    EXPECT_EQ(cells(), "1 2 Ann" + std::string(37, ' '));

    // 4 + 10 + 30 characters fill the 44 cells, and the tail must be left unread.
    std::string full = "5005JOHN SMITH" + std::string(30, '.') + "tail";
    write_file("playcfg.dat", bytes(full.begin(), full.end()));
    load_setup_form();
    EXPECT_EQ(cells(), full.substr(0, 44));
    for (const auto &c : setup_cell) EXPECT_EQ(c[1], 0);
}

// The argument is the field's first cell, hence the two leading spaces. A blank is skipped, not
// read as a digit, so "5 " is 5 and not 50. No limit is applied here: 51 and 99 come back
// unchanged, and a blank field gives 0 just as 00 does.
TEST(SetupForm, NumberFieldValues) {
    struct {
        const char *field;
        uint8_t value;
    } cases[] = {{"5 ", 5}, {" 5", 5}, {"05", 5},  {"50", 50}, {"51", 51},
                 {"00", 0}, {"  ", 0}, {"99", 99}, {"1 ", 1}};
    for (const auto &c : cases) {
        set_cells(std::string("  ") + c.field);
        EXPECT_EQ(setup_field_value(2), c.value) << c.field;
    }
}

// A move lands on the first cell of the neighbouring field, whatever the column: 13 goes up to 2.
// The ends wrap, 0 up to 34 and 43 down to 0.
TEST(SetupForm, UpAndDownMoves) {
    struct {
        int from, up, down;
    } cases[] = {
        {0, 34, 2},  {1, 34, 2},  {2, 0, 4},   {3, 0, 4},   {4, 2, 14},
        {13, 2, 14}, {14, 4, 24}, {23, 4, 24}, {34, 24, 0}, {43, 24, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(setup_cell_up(c.from), c.up) << c.from;
        EXPECT_EQ(setup_cell_down(c.from), c.down) << c.from;
    }
}

// In these names the first capital stays and later ones become small, even after a space: JOHN
// SMITH gives John smith. Leading spaces stay, trailing ones go. last_player is an index, so two
// players give 1.
TEST(SetupForm, NamesCaseRuleAndPlayerCount) {
    struct {
        std::string p1, p2, p3, p4;
        int last;
        std::vector<std::string> expected;
    } cases[] = {
        {"JOHN SMITH", "mcDONALD  ", "", "", 1, {"John smith", "mcDonald"}},
        {"Ann", "", "Cy", "", 0, {"Ann"}},  // the walk stops at the first gap
        {"  lo 9 X", "          ", "Cy", "", 0, {"  lo 9 X"}},
        {"A", "B", "C", "DDDDDDDDDD", 3, {"A", "B", "C", "Dddddddddd"}},
        {"x1!@ Y z", "q", "r", "", 2, {"x1!@ Y z", "q", "r"}},
    };
    for (const auto &c : cases) {
        // The name must not exceed ten characters, or the unsigned subtraction wraps round.
        auto pad = [](std::string s) { return s + std::string(10 - s.size(), ' '); };
        set_cells("1 1 " + pad(c.p1) + pad(c.p2) + pad(c.p3) + pad(c.p4));
        // Cleared for each case, so a name left from the case before cannot pass for one set now.
        std::memset(player_name, 0, sizeof player_name);
        apply_setup_names();
        EXPECT_EQ(last_player, c.last) << c.p1;
        for (int p = 0; p < 4; p++) {
            std::string want = p < int(c.expected.size()) ? c.expected[p] : "";
            EXPECT_EQ(player_name[p], want) << c.p1 << " player " << p;
        }
    }
}

TEST(SetupForm, ZeroBytesInANameFieldAreNotAName) {
    set_cells("1 1 Ann");
    setup_cell[14][0] = 0;  // player 2: a zero byte and spaces, as a damaged file may hold
    std::memset(player_name, 0, sizeof player_name);
    apply_setup_names();
    EXPECT_EQ(last_player, 0);
    EXPECT_STREQ(player_name[1], "");

    setup_cell[14][0] = 0;  // a zero byte inside a name drops out of it
    setup_cell[15][0] = 'B';
    setup_cell[16][0] = 0;
    setup_cell[17][0] = 'o';
    // Ann is still in cells 4-13, so the walk passes player 1 and now finds a second name.
    apply_setup_names();
    EXPECT_EQ(last_player, 1);
    EXPECT_STREQ(player_name[1], "Bo");
}

}  // namespace
